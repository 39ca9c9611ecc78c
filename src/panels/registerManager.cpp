/*
 * Asks an update service about this program and stores what it answers. CheckUpdate builds a
 * payload of product, version, time and optional start information, flattens and percent-encodes
 * it into a form body and posts it. onFinished waits responseDelay_, then stores the headers and
 * body and calls CheckUpdateComplete, which needs a "Content-Result" header and a
 * "Content-Signature" that verifies against the body with the configured public key before
 * queueing handleAnswer. handleAnswer updates the display and saves the settings the answer
 * returns. The base URL and key come from commonController settings, falling back to build-time
 * macros.
 */
#include "panels/registerManager.h"

#include "model/commonController.h"
#include "panels/updateCheckDisplayProtocol.h"
#include "platform/HostProcessor.h"
#include "platform/UserDefaults.h"
#include "platform/VersionString.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cmath>
#include <cstdio>
#include <memory>

#ifndef PAVRONDEL_VERSION
#define PAVRONDEL_VERSION "0"
#endif
#ifndef PAVRONDEL_UPDATE_BASE_URL
// With an empty base URL or key isConfigured is false and CheckUpdate sends nothing.
#define PAVRONDEL_UPDATE_BASE_URL ""
#endif
#ifndef PAVRONDEL_UPDATE_PUBLIC_KEY
#define PAVRONDEL_UPDATE_PUBLIC_KEY ""
#endif

// Settings keys whose values, when set, replace the build-time base URL and public key.
const QString registerManager::kBaseURLKey = QStringLiteral("CONST_UpdateServiceURL");
const QString registerManager::kPublicKeyKey = QStringLiteral("CONST_UpdatePublicKey");

namespace {

// The product number the service knows this program by; also forms the keys "a17", "b17".
const QString kProduct = QStringLiteral("17");

QString publicKeyText() {
    return commonController::sharedInstance()
        .getVar(registerManager::kPublicKeyKey, QString::fromUtf8(PAVRONDEL_UPDATE_PUBLIC_KEY))
        .toString();
}

// An empty array counts as ASCII.
bool isAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7f) return false;
    return true;
}

// Deleters for unique_ptr, so each OpenSSL object is freed on every return path of the signature
// check.
struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

registerManager::registerManager(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {
    connect(manager_, &QNetworkAccessManager::finished, this, &registerManager::onFinished);
}

registerManager::~registerManager() = default;

QString registerManager::baseURL() {
    return commonController::sharedInstance()
        .getVar(kBaseURLKey, QString::fromUtf8(PAVRONDEL_UPDATE_BASE_URL))
        .toString();
}

bool registerManager::isConfigured() { return !baseURL().isEmpty() && !publicKeyText().isEmpty(); }

QJsonObject registerManager::startupInformation() {
    QJsonObject information;
    // "a" is sent only while no registry key has been stored; handleAnswer stores it under that
    // name from the answer's "a17".
    if (UserDefaults::standard().value(QStringLiteral("PKRVKeyInRegistry")).toString().isEmpty())
        information.insert(QStringLiteral("a"), QStringLiteral("1"));
    // The system version as the start reads it, and the processor's type and subtype codes.
    const VersionTriple version = readMacOSVersion();
    information.insert(QStringLiteral("d"), QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch));
    const HostProcessorInfo processor = hostProcessorInfo();
    information.insert(QStringLiteral("e"), QString::number(processor.type));
    information.insert(QStringLiteral("f"), QString::number(processor.subtype));
    return information;
}

QJsonObject registerManager::payload(const QJsonObject& information) const {
    QJsonObject object;
    object.insert(QStringLiteral("c"), kProduct);
    object.insert(QStringLiteral("c2"), QStringLiteral("2"));
    object.insert(QStringLiteral("d"), QStringLiteral(PAVRONDEL_VERSION));
    // Seconds since the epoch, rounded to the nearest: 1234567 ms becomes 1234.567 and then
    // "1235".
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    object.insert(QStringLiteral("j"), QString::number(qint64(std::llround(now))));
    object.insert(QStringLiteral("l"), QStringLiteral("2"));
    // "m", the other platform's system version file, has no counterpart here: absent.
    if (!information.isEmpty()) object.insert(QStringLiteral("a") + kProduct, information);
    return object;
}

QByteArray registerManager::requestBody(const QJsonObject& payload) {
    // The service expects the pretty-printed text with every space and line feed removed,
    // those inside values too.
    QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Indented);
    // Traced: {"c":"17"} pretty-printed is a brace, line feed, four spaces, "c": "17", line feed,
    // brace; stripping gives {"c":"17"}, and the loop below makes it %7B%22c%22:%2217%22%7D.
    json.replace(' ', QByteArray()).replace('\n', QByteArray());
    static const QByteArray kEncoded = QByteArrayLiteral("#%<>[]\\^`{}|\"+");
    QByteArray encoded;
    encoded.reserve(json.size() + 64);
    for (char c : json) {
        if (kEncoded.contains(c)) {
            encoded += '%';
            // One byte's hex is two digits, upper-cased: '"' becomes %22; characters outside the
            // list, such as ':' and ',', pass unchanged.
            encoded += QByteArray(1, c).toHex().toUpper();
        } else {
            encoded += c;
        }
    }
    // The fixed form fields come first, and the encoded payload is the value of v2.
    return QByteArrayLiteral("a=b&v=2&v1=1&v2=") + encoded;
}

bool registerManager::CheckUpdate(const QJsonObject& information) {
    const QString base = baseURL();
    // Returns false with nothing sent when the URL or key is missing or the URL is invalid.
    if (base.isEmpty() || publicKeyText().isEmpty()) return false;
    // The base is concatenated directly, so it must end in "/" itself.
    const QUrl url(base + QStringLiteral("update.php"));
    if (!url.isValid()) return false;
    const QByteArray body = requestBody(payload(information));
    QNetworkRequest request(url);
    // No header fields of our own; Qt needs the form's content type to send a POST body.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The previous answer is cleared before the new request goes out.
    checkUpdateHeaders.clear();
    checkUpdateData.clear();
    reply_ = manager_->post(request, body);
    // The name marks the reply so onFinished ignores any other request's.
    reply_->setObjectName(QStringLiteral("checkupdate"));
    return true;
}

void registerManager::onFinished(QNetworkReply* reply) {
    // Every reply is scheduled for deletion, ignored ones too; its headers and body are copied
    // below before that happens.
    reply->deleteLater();
    if (reply->objectName() != QLatin1String("checkupdate")) return;
    // Only a failure with no HTTP status ends here, with nothing stored; an error status still has
    // its headers and body kept.
    if (reply->error() != QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull()) {
        emit checkFinished();
        return;
    }
    QHash<QByteArray, QByteArray> headers;
    // A header name that repeats keeps its last value.
    for (const auto& pair : reply->rawHeaderPairs()) headers.insert(pair.first, pair.second);
    const QByteArray data = reply->readAll();
    // The service wants a pause before the answer is taken; a timer keeps the loop serving. A
    // precise one: a coarse timer may end up to 5 % early.
    QTimer::singleShot(responseDelay_, Qt::PreciseTimer, this, [this, headers, data] {
        // With this object as the timer's context, the call is dropped if the object is destroyed
        // before the delay ends.
        checkUpdateData = data;
        checkUpdateHeaders = headers;
        haveHeaders_ = true;
        CheckUpdateComplete(QString::fromUtf8(checkUpdateData));
        emit checkFinished();
    });
}

void registerManager::CheckUpdateComplete(const QString& body) {
    // Nothing is done before a first answer has arrived.
    if (!haveHeaders_) return;
    auto header = [this](const char* lower, const char* upper) -> std::optional<QByteArray> {
        for (const char* name : {lower, upper}) {
            // Header names are matched case-insensitively, as HTTP has them.
            for (auto it = checkUpdateHeaders.cbegin(); it != checkUpdateHeaders.cend(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
        }
        return std::nullopt;
    };
    const auto result = header("content-result", "Content-Result");
    // An answer without a result header, or whose signature does not verify, is dropped without
    // notice.
    if (!result) return;
    const auto signature = header("content-signature", "Content-Signature");
    if (!signature || !CheckHTTPResponseSignature(body, QString::fromLatin1(*signature))) return;
    const QString resultText = QString::fromUtf8(*result);
    // Already on the main thread; queued so the answer is handled after this exchange ends.
    QMetaObject::invokeMethod(
        this, [this, resultText, body] { handleAnswer(resultText, body); }, Qt::QueuedConnection);
}

bool registerManager::CheckHTTPResponseSignature(const QString& body, const QString& signature) const {
    if (body.isNull() || signature.isNull()) return false;
    // The configured key text is base64 of a PEM block, so it is decoded before PEM parsing.
    const QByteArray pem = QByteArray::fromBase64(publicKeyText().toLatin1());
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  &BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, EvpKeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return false;
    const QByteArray bytes = body.toUtf8();
    // An empty body never verifies.
    if (bytes.isEmpty()) return false;
    const QByteArray sig = QByteArray::fromBase64(signature.toLatin1());
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // A SHA-512 digest checked with the key's own algorithm.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha512(), nullptr, key.get()) != 1) {
        std::printf("EVP_DigestInit_ex err\n");
        return false;
    }
    if (EVP_DigestVerifyUpdate(ctx.get(), bytes.constData(), size_t(bytes.size())) != 1) {
        std::printf("EVP_DigestUpdate error\n");
        return false;
    }
    const int verified = EVP_DigestVerifyFinal(
        ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()));
    // The final call gives 1 on a match, 0 on a mismatch and a negative value on other errors;
    // only 1 passes.
    if (verified != 1) {
        std::printf("EVP_VerifyFinal error: %d\n", verified);
        std::fflush(stdout);
        return false;
    }
    return true;
}

void registerManager::handleAnswer(const QString& result, const QString& body) {
    commonController& settings = commonController::sharedInstance();
    // For result "1" the body is a JSON object; for "0" it is a plain message.
    if (result == QLatin1String("1")) {
        const QByteArray bytes = body.toUtf8();
        if (!isAscii(bytes)) return;
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        // A body that is not an object of at least two members is ignored.
        if (!document.isObject() || document.object().size() < 2) return;
        const QJsonObject answer = document.object();
        const QString a = answer.value(QStringLiteral("a")).toString();
        auto optionalText = [&answer](const char* key) -> std::optional<QString> {
            const QJsonValue value = answer.value(QLatin1String(key));
            if (!value.isString()) return std::nullopt;
            return value.toString();
        };
        // With "a" equal to "1" and a "c" present, "d" is saved as the app URL and the display
        // gets mode 2 and is shown; "a" equal to "0" sets mode 3 without showing it.
        if (a == QLatin1String("1") && answer.contains(QStringLiteral("c"))) {
            settings.setVar(QStringLiteral("CheckUpdateAppURL"),
                            answer.value(QStringLiteral("d")).toString());
            if (display_) {
                display_->updateCheckUpdateResult(2, optionalText("f"), optionalText("g"));
                display_->showCheckUpdateResult();
            }
        } else if (a == QLatin1String("0")) {
            if (display_) display_->updateCheckUpdateResult(3, optionalText("f"), optionalText("g"));
        }
        // An object member is saved only when non-empty, as indented JSON text, to both the
        // settings and the user defaults, synced at once.
        auto store = [&](const QString& answerKey, const QString& key) {
            const QJsonValue value = answer.value(answerKey);
            if (!value.isObject() || value.toObject().isEmpty()) return;
            const QString text =
                QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
            settings.setVar(key, text);
            UserDefaults::standard().setValue(key, text);
            UserDefaults::standard().sync();
        };
        store(QStringLiteral("a") + kProduct, QStringLiteral("PKRVKeyInRegistry"));
        store(QStringLiteral("b") + kProduct, QStringLiteral("SettingsInRegistry"));
    } else if (result == QLatin1String("0")) {
        const QByteArray bytes = body.toUtf8();
        // A message that is not 7-bit text is not shown.
        if (!isAscii(bytes)) return;
        if (display_) {
            // The whole body becomes the shown text, under the title "Message".
            display_->updateCheckUpdateResult(3, QStringLiteral("Message"), QString::fromLatin1(bytes));
            display_->showCheckUpdateResult();
        }
    }
}

QString registerManager::getHomeURL() const {
    // value2 and value3 are sent empty.
    return baseURL() +
           QStringLiteral("index.php?value1=%1&value2=%2&value3=%3&value4=%4")
               .arg(QStringLiteral("pkram"), QString(), QString(), QStringLiteral(PAVRONDEL_VERSION));
}
