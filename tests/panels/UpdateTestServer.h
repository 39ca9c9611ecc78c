/*
 * Supplies an RSA key, whose public half the tool is given and whose signatures it must accept,
 * and an HTTP server that runs on its own thread. The server binds before its thread starts, so
 * baseURL() is usable as soon as the constructor returns. answer() sets what each later request
 * gets back, and the handler stores what it received. One mutex guards all the data that the
 * handler thread and the test thread share.
 */
#pragma once

// A loopback stand-in for the update service: answers POST /update.php with a body and
// headers of the test's choosing, signed with an RSA key the test makes, and remembers
// the request body it received.
#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class UpdateSigningKey {
public:
    // Generates a new 2048-bit key for each object, which is why a second UpdateSigningKey makes
    // signatures the first key's public half rejects.
    UpdateSigningKey() : key_(EVP_RSA_gen(2048), &EVP_PKEY_free) {}

    // The PEM public-key block.
    QByteArray publicPem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key_.get());
        char* data = nullptr;
        // The data pointer belongs to the memory BIO, so it is copied into the QByteArray before
        // the BIO is freed at the end of the scope.
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, int(size));
    }
    // The base64 text of the PEM block, as the program keeps its key.
    QString publicKeySetting() const { return QString::fromLatin1(publicPem().toBase64()); }

    // Base64 of the RSA/SHA-512 signature over the bytes.
    std::string sign(const std::string& body) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        size_t length = 0;
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha512(), nullptr, key_.get());
        EVP_DigestSignUpdate(ctx.get(), body.data(), body.size());
        // Called first with no buffer to learn the largest signature size, then again to write it;
        // resize keeps the length actually written.
        EVP_DigestSignFinal(ctx.get(), nullptr, &length);
        std::string signature(length, '\0');
        EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length);
        signature.resize(length);
        // The signature bytes are binary, so they are base64-encoded to fit in a header value.
        return QByteArray::fromStdString(signature).toBase64().toStdString();
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

class UpdateTestServer {
public:
    UpdateTestServer() {
        // Runs on the server thread; the lock keeps it from overlapping answer() or the getters on
        // the test thread.
        server_.Post("/update.php", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            requestBody_ = request.body;
            contentType_ = request.get_header_value("Content-Type");
            ++requests_;
            // Headers and body are those set by the latest answer() call made before this request.
            for (const auto& [name, value] : headers_) response.set_header(name, value);
            response.set_content(body_, "text/plain");
        });
        // Binds to a free loopback port and returns its number, which baseURL() puts into the
        // address.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~UpdateTestServer() {
        // stop() ends the listen loop so that join() can return.
        server_.stop();
        thread_.join();
    }

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

    // Replaces the reply for the requests that follow; a request already answered keeps the old
    // one.
    void answer(const std::string& body, std::map<std::string, std::string> headers) {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = body;
        headers_ = std::move(headers);
    }
    std::string requestBody() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requestBody_;
    }
    int requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string body_;
    std::map<std::string, std::string> headers_;
    std::string requestBody_;
    std::string contentType_;
    // Counts every POST to /update.php.
    int requests_ = 0;
};
