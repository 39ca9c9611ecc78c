#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class updateCheckDisplayProtocol;

// The once-per-run question to the maker's web service whether a newer version exists.
// The answer counts only when it carries a result header and an RSA/SHA-512 signature over
// its body that the configured public key verifies. With no service address or no key
// configured nothing is sent, so out of the box nothing leaves the machine.
//
// Main thread: the network manager delivers its signals there; the 3-second wait after the
// response is a timer, so the main thread keeps serving events meanwhile.
class registerManager : public QObject {
    Q_OBJECT
public:
    // Settings of the store: the service's base address (ending in "/") and the base64 text
    // of the PEM public key. Their defaults are build settings, empty unless set.
    static const QString kBaseURLKey;
    static const QString kPublicKeyKey;

    explicit registerManager(QObject* parent = nullptr);
    ~registerManager() override;

    void setDisplay(updateCheckDisplayProtocol* display) { display_ = display; }

    // Builds and sends the request with the information object (may be empty). False when
    // the payload cannot be made into JSON or no address or key is configured: nothing sent.
    bool CheckUpdate(const QJsonObject& information);
    // The information object of the start of the program: "a" "1" while the user default
    // "PKRVKeyInRegistry" is missing or empty, "d" the system version "major.minor.patch"
    // (readMacOSVersion), "e" and "f" the processor's type and subtype codes (hostProcessorInfo).
    static QJsonObject startupInformation();
    // The request body for a payload: "a=b&v=2&v1=1&v2=" and the compact, encoded JSON.
    static QByteArray requestBody(const QJsonObject& payload);
    QJsonObject payload(const QJsonObject& information) const;

    // The header and signature check of a received body, then the handling of the answer.
    void CheckUpdateComplete(const QString& body);
    // True only when the signature (base64) over the body's UTF-8 bytes verifies.
    bool CheckHTTPResponseSignature(const QString& body, const QString& signature) const;
    // The handling of a signed answer (main thread).
    void handleAnswer(const QString& result, const QString& body);

    QString getHomeURL() const;
    static QString baseURL();
    // Whether an update service is configured: its address and its public key. Without one
    // there is nothing to check and no web site to open.
    static bool isConfigured();

    // The wait after the response arrives, 3 seconds; tests shorten it.
    void setResponseDelay(int milliseconds) { responseDelay_ = milliseconds; }

    QHash<QByteArray, QByteArray> checkUpdateHeaders;
    QByteArray checkUpdateData;

signals:
    // The exchange has ended, whatever its outcome.
    void checkFinished();

private:
    void onFinished(QNetworkReply* reply);

    QNetworkAccessManager* manager_;
    QPointer<QNetworkReply> reply_;
    updateCheckDisplayProtocol* display_ = nullptr;
    bool haveHeaders_ = false;
    int responseDelay_ = 3000;
};
