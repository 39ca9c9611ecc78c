/*
 * Answers the device's backup-service requests for one run. Each handle method reads the request's
 * arguments, touches the backup folder only through paths the guard maps inside it, and replies
 * with one status response through the session. File names and data travel on the raw connection:
 * a name is a big-endian 32-bit length and its bytes, and a data block is a length counting a
 * one-byte code plus its payload, read with receiveExactly and sent with sendAll. The shared run
 * state carries the abort count, the disk-full flag, the progress fractions and the file index,
 * which handleUploadFiles fills and handleContentsOfDirectory answers from.
 */
#include "iphone/fastBackupMessageHandlers.h"

#include "iphone/fastBackupPathGuard.h"
#include "iphone/iDeviceBackupSession.h"
#include "model/PropertyList.h"
#include "platform/NoFollow.h"

#include <QDateTime>
#include <QLocale>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Size of the read buffer for received data and of the largest block sent; a 70000-byte file goes
// out as blocks of 32768, 32768 and 4464 bytes.
constexpr quint32 kChunk = 32768;
// Errno used for paths the guard refuses; deviceErrorCode has no case for it, so the device sees
// -1.
constexpr int kRefused = EACCES;

const QString kRefusedText = QStringLiteral("Path outside the backup folder");

// Big-endian encoding used for every length on the wire: 32769 becomes the bytes 00 00 80 01.
QByteArray be32(quint32 value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

quint32 fromBe32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// One decimal, SI units, C locale: 1500000 gives "1.5 MB".
QString readableSize(qint64 size) {
    return QLocale::c().formattedDataSize(size, 1, QLocale::DataSizeSIFormat);
}

// The parts of a device path split at "/", empty parts skipped.
QList<QByteArray> pathParts(const QByteArray& path) {
    QList<QByteArray> parts = path.split('/');
    parts.removeAll(QByteArray());
    return parts;
}

// Builds one listing entry in the same shape the index records; callers pass lstat results, so a
// symbolic link is reported as DLFileTypeUnknown rather than as its target's type.
QVariantMap listingEntry(const struct stat& info) {
    QString type = QStringLiteral("DLFileTypeUnknown");
    if (S_ISREG(info.st_mode))
        type = QStringLiteral("DLFileTypeRegular");
    else if (S_ISDIR(info.st_mode))
        type = QStringLiteral("DLFileTypeDirectory");
    return {{QStringLiteral("DLFileType"), type},
            {QStringLiteral("DLFileSize"), QVariant::fromValue<quint64>(quint64(info.st_size))},
            {QStringLiteral("DLFileModificationDate"),
             QDateTime::fromSecsSinceEpoch(qint64(info.st_mtime), Qt::UTC)}};
}

// Uses lstat, so a symbolic link to a folder is not counted as a folder.
bool isFolder(const QByteArray& path) {
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const QByteArray& path) {
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// Writes bytes to a new file (replacing a regular one, never through a link); false when it
// cannot be made.
bool writeWhole(const QByteArray& path, const QByteArray& bytes) {
    // O_NOFOLLOW makes the open fail when the path is a symbolic link; an existing regular file is
    // truncated.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + offset, size_t(bytes.size() - offset));
        // A zero-byte write also ends the loop, so the size check below reports the short file.
        if (n <= 0) break;
        offset += n;
    }
    ::close(fd);
    return offset == bytes.size();
}

}  // namespace

fastBackupMessageHandlers::fastBackupMessageHandlers(iDeviceBackupSession& session, fastBackupRunState& state,
                                                     fastBackupPathGuard& guard, Hooks hooks)
    : session_(session),
      state_(state),
      guard_(guard),
      hooks_(std::move(hooks)),
      statusPlist_(guard.backupFolder() + "/Status.plist") {
    // Unset hooks get defaults so the handlers can call write, aborted, say and warn without
    // checking; write goes straight to the descriptor and abort is read from the shared count,
    // while reportProgress has no default and is checked where it is used.
    if (!hooks_.write)
        hooks_.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    if (!hooks_.aborted) hooks_.aborted = [this] { return state_.abortCount.load() > 0; };
    if (!hooks_.say) hooks_.say = [](const QString&) {};
    if (!hooks_.warn) hooks_.warn = [](const QString&) {};
}

// ---- helpers ------------------------------------------------------------------------------

int fastBackupMessageHandlers::deviceErrorCode(int error) {
    // Maps errno values to the device's negative status codes; any errno not listed, EACCES among
    // them, becomes -1.
    switch (error) {
        case ENOENT:
            return -6;
        case EIO:
            return -11;
        case EEXIST:
            return -7;
        case ENOTDIR:
            return -8;
        case EISDIR:
            return -9;
        case ENOSPC:
            return -15;
        case ELOOP:
            return -10;
        default:
            return -1;
    }
}

// Loops until length bytes have arrived; an error or a zero-byte read gives false and leaves data
// partly filled.
bool fastBackupMessageHandlers::receiveExactly(char* data, quint32 length) {
    quint32 done = 0;
    while (done < length) {
        quint32 got = 0;
        const int result = session_.receiveRaw(data + done, length - done, &got);
        if (result != 0 || got == 0) return false;
        done += got;
    }
    return true;
}

bool fastBackupMessageHandlers::sendAll(const char* data, quint32 length) {
    quint32 done = 0;
    while (done < length) {
        quint32 sent = 0;
        if (session_.sendRaw(data + done, length - done, &sent) != 0 || sent == 0) return false;
        done += sent;
    }
    return true;
}

// Sends the single status reply of a request; a send error is logged and not passed on.
void fastBackupMessageHandlers::respond(int code, const QString& text, const QVariant& value) {
    const int result = session_.sendStatusResponse(code, text, value);
    if (result != 0) hooks_.say(QStringLiteral("Could not send status response, error %1").arg(result));
}

// Sets statusWritten when a file lands on the backup folder's Status.plist, whether by upload,
// move or copy.
void fastBackupMessageHandlers::noteWritten(const QByteArray& localPath) {
    if (localPath == statusPlist_) state_.statusWritten = true;
}

// Reads one length-prefixed name and returns its length; 0 means no name, whether the list ended
// with a zero length, the connection failed, the run was aborted or the length exceeded 4096.
quint32 fastBackupMessageHandlers::receiveFileName(QByteArray* name) {
    char lengthBytes[4];
    quint32 done = 0;
    // Waits as long as nothing arrives, unless the backup is being aborted.
    while (done < 4) {
        quint32 got = 0;
        const int result = session_.receiveRaw(lengthBytes + done, 4 - done, &got);
        if (result != 0) return 0;
        done += got;
        // A zero-byte read while not aborted keeps waiting, so a slow device does not end the
        // list.
        if (got == 0 && hooks_.aborted()) return 0;
    }
    const quint32 length = fromBe32(lengthBytes);
    if (length == 0) return 0;
    if (length > 4096) {
        hooks_.warn(
            QStringLiteral("ERROR: mb2_receive_filename: too large filename length (%1)!").arg(length));
        return 0;
    }
    QByteArray bytes(qsizetype(length), '\0');
    if (!receiveExactly(bytes.data(), length)) {
        hooks_.warn(QStringLiteral("ERROR: mb2_receive_filename: could not read filename"));
        return 0;
    }
    if (name) *name = bytes;
    return length;
}

int fastBackupMessageHandlers::removeTree(const QByteArray& path) {
    std::error_code error;
    NoFollow::removeAll(std::filesystem::path(path.toStdString()), error);
    return error.value();
}

// Makes a folder and any missing parents, 0 on success or when the path is already a folder. For
// "/a/b/c" with only /a present: mkdir of /a/b/c fails, the call recurses to /a/b, makes it, then
// retries /a/b/c.
int fastBackupMessageHandlers::makeDirectories(const QByteArray& path) {
    if (path.isEmpty()) return -1;
    if (::mkdir(path.constData(), 0755) == 0 || (errno == EEXIST && isFolder(path))) return 0;
    const qsizetype slash = path.lastIndexOf('/');
    // A path with no slash, or only a leading one, cannot be split further, so the failure stands.
    if (slash <= 0) return -1;
    if (makeDirectories(path.left(slash)) == -1) return -1;
    // A second failure is a failure: the device must not take the folder for made.
    return ::mkdir(path.constData(), 0755) == 0 || (errno == EEXIST && isFolder(path)) ? 0 : -1;
}

// Copies one regular file by streaming 64 KiB reads and returns 0 or the errno of the first
// failure, a zero-byte write being reported as EIO; neither end is opened through a symbolic link.
int fastBackupMessageHandlers::copyFile(const QByteArray& source, const QByteArray& destination) {
    const int in = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    const int out =
        ::open(destination.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    std::vector<char> buffer(65536);
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            error = errno;
            break;
        }
        ssize_t written = 0;
        while (written < n) {
            const ssize_t w = ::write(out, buffer.data() + written, size_t(n - written));
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                break;
            }
            written += w;
        }
        if (error) break;
    }
    ::close(in);
    // A failed close of the destination counts only when nothing failed before, so the first error
    // is the one returned.
    if (::close(out) != 0 && !error) error = errno;
    return error;
}

// True for device paths whose first part is var and third part is Media, such as
// /var/mobile/Media/DCIM/x; with ignoreAttachments also for /var/mobile/Library/SMS/Attachments/…,
// and the second part is never checked.
bool fastBackupMessageHandlers::isLeftOut(const QByteArray& devicePath, bool ignoreAttachments) {
    const QList<QByteArray> parts = pathParts(devicePath);
    if (parts.value(0) != "var") return false;
    if (parts.value(2) == "Media") return true;
    return ignoreAttachments && parts.value(2) == "Library" && parts.value(3) == "SMS" &&
           parts.value(4) == "Attachments";
}

// The overall progress sits at a different index per message: 2 for uploads, 3 for the other
// listed kinds. Only a positive number replaces currentProgress; lastProgress is not changed here,
// and handleUploadFiles interpolates between the two.
void fastBackupMessageHandlers::takeMessageProgress(const QVariantList& message, const QString& name) {
    int item = -1;
    if (name == QLatin1String("DLMessageUploadFiles"))
        item = 2;
    else if (name == QLatin1String("DLMessageDownloadFiles") || name == QLatin1String("DLMessageMoveFiles") ||
             name == QLatin1String("DLMessageMoveItems") || name == QLatin1String("DLMessageRemoveFiles") ||
             name == QLatin1String("DLMessageRemoveItems"))
        item = 3;
    if (item < 0 || item >= message.size()) return;
    const QVariant value = message.at(item);
    if (value.typeId() != QMetaType::Double) return;
    if (value.toDouble() > 0) state_.currentProgress = value.toDouble();
}

// ---- the device sends files ----------------------------------------------------------------

void fastBackupMessageHandlers::handleUploadFiles(const QVariantList& message) {
    takeMessageProgress(message, QStringLiteral("DLMessageUploadFiles"));
    if (message.size() < 4) {
        respond(-1, QStringLiteral("Malformed DLMessageUploadFiles message"), QVariantMap());
        return;
    }
    // Item 3 is taken as the total bytes of the message and only scales progress; 0 turns progress
    // reports off.
    const quint64 total = message.at(3).toULongLong();
    int keptCode = 0;
    QString keptText;
    // Keeps the device code and text of the latest failure for the single reply sent after the
    // whole list.
    auto keep = [&](int error, const QString& text) {
        keptCode = deviceErrorCode(error);
        keptText = text;
    };

    std::vector<char> buffer(kChunk);
    quint64 receivedForMessage = 0;
    quint32 unreadBlock = 0;  // the length of a block whose payload was not read
    QByteArray lastLocal;
    // An abort before the list starts reads nothing and answers at once.
    bool listEnded = hooks_.aborted();
    while (!listEnded) {
        QByteArray devicePath, backupName;
        // Each file comes as a device path, a backup-relative name, then blocks; a zero-length
        // name ends the list.
        if (receiveFileName(&devicePath) == 0 || receiveFileName(&backupName) == 0) break;
        const std::optional<QByteArray> local = guard_.local(backupName);
        const QList<QByteArray> nameParts = backupName.split('/');
        const QDateTime when = QDateTime::currentDateTimeUtc();
        // Left-out files are read off the connection like any other; only their data are not
        // written.
        const bool leftOut = !state_.keepEverything && isLeftOut(devicePath, state_.ignoreAttachments);

        char header[5];
        if (!receiveExactly(header, 4)) {
            hooks_.warn(QStringLiteral("ERROR: mb2_handle_receive_files: could not receive code length!"));
            break;
        }
        quint32 length = fromBe32(header);
        // A zero length where the first block is expected ends the whole list.
        if (length == 0) break;
        if (!receiveExactly(header + 4, 1)) {
            hooks_.warn(QStringLiteral("ERROR: mb2_handle_receive_files: could not receive code!"));
            break;
        }
        char code = header[4];
        char previousCode = 0;
        // Codes other than 0, 11 and 12 are only logged.
        if (code != 0 && code != 11 && code != 12)
            hooks_.say(QStringLiteral("Found new flag %1").arg(int(quint8(code)), 2, 16, QLatin1Char('0')));

        int fd = -1;
        bool failed = false;
        if (!local) {
            // Nothing is touched for a path that leaves the backup folder; its data are dropped.
            keep(kRefused, kRefusedText);
            failed = true;
            hooks_.warn(QStringLiteral("Refused the device path '%1'").arg(QString::fromUtf8(backupName)));
        } else {
            // The old file is removed for every accepted name, so a left-out or failed file leaves
            // nothing stale behind.
            lastLocal = *local;
            ::unlink(local->constData());
            if (!leftOut) {
                fd = ::open(local->constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (fd < 0) {
                    const int error = errno;
                    hooks_.say(QStringLiteral("Error fopen '%1' for writing: %2; errorno: %3")
                                   .arg(QString::fromUtf8(*local), errorText(error))
                                   .arg(error));
                    keep(error, errorText(error));
                    failed = true;
                    if (error == ENOSPC) state_.diskFull = true;
                }
            }
        }

        quint64 fileBytes = 0;
        bool framingBroken = false;
        // Reads consecutive data blocks of one file; each length counts the code byte, so a block
        // of length 32769 carries 32768 bytes. After each block the next header is read, and the
        // loop goes on while its code is 12.
        while (code == 12) {
            quint32 remaining = length - 1;
            unreadBlock = length;
            while (remaining > 0) {
                quint32 got = 0;
                const int result = session_.receiveRaw(buffer.data(), qMin(remaining, kChunk), &got);
                if (result != 0 || got == 0) break;
                // With no open file (left out, refused or failed) the data are read and dropped,
                // keeping the stream in step.
                if (fd >= 0) {
                    const char* data = buffer.data();
                    size_t left = got;
                    while (left > 0) {
                        const ssize_t n = hooks_.write(fd, data, left);
                        // A failed write closes the file and marks it failed; its remaining blocks
                        // are still read and dropped.
                        if (n <= 0) {
                            const int error = n < 0 ? errno : EIO;
                            keep(error, errorText(error));
                            if (error == ENOSPC) state_.diskFull = true;
                            ::close(fd);
                            fd = -1;
                            failed = true;
                            break;
                        }
                        data += n;
                        left -= size_t(n);
                    }
                }
                remaining -= got;
            }
            // Only a fully read block is counted; a short read leaves unreadBlock set so the block
            // is drained after the list.
            if (remaining == 0) {
                unreadBlock = 0;
                receivedForMessage += length - 1;
                fileBytes += length - 1;
            }
            // Interpolates between the last and current overall progress by this message's share:
            // with last 40, current 50 and 250 of 1000 bytes received, it reports 42.5.
            if (total != 0 && state_.currentProgress > state_.lastProgress && hooks_.reportProgress)
                hooks_.reportProgress(state_.lastProgress +
                                      double(receivedForMessage) / double(total) *
                                          (state_.currentProgress - state_.lastProgress));
            // A full disk raises the abort count on every block, so the aborted hook stops the
            // list.
            if (state_.diskFull) state_.abortCount.fetch_add(1);
            if (hooks_.aborted()) break;
            if (!receiveExactly(header, 4)) {
                framingBroken = true;
                break;
            }
            length = fromBe32(header);
            if (length == 0) break;
            if (!receiveExactly(header + 4, 1)) {
                framingBroken = true;
                break;
            }
            previousCode = code;
            code = header[4];
        }

        // A file is indexed when it was written whole or left out on purpose: one that failed
        // would be listed as stored, and the device would never send it again.
        const bool complete = !failed && !framingBroken && unreadBlock == 0 && code != 12;
        // A break on abort in mid-file leaves code at 12, so that file is not indexed. The name's
        // third and fourth '/'-separated parts are the shard and file name: "a/b/ab/abcd" records
        // abcd under shard ab, and shorter names are not indexed.
        if (complete && nameParts.size() >= 4)
            state_.index.record(QString::fromUtf8(nameParts.at(2)), QString::fromUtf8(nameParts.at(3)),
                                fileBytes, when);
        if (fd >= 0) {
            // A failed close becomes the reply's error only when this file had not already failed.
            if (::close(fd) != 0 && !failed) {
                const int error = errno;
                keep(error, errorText(error));
                if (error == ENOSPC) state_.diskFull = true;
            } else if (complete && local) {
                noteWritten(*local);
            }
        }
        // Counted for every name pair that reached a block header, whether stored, left out or
        // refused.
        ++state_.filesReceived;
        if (state_.diskFull) state_.abortCount.fetch_add(1);
        if (framingBroken || length == 0) break;
        // An error-text block follows the file's data or stands alone; it is read so the next file
        // name lines up, and logged only when it did not follow data.
        if (code == 11) {
            QByteArray text(qsizetype(length - 1), '\0');
            if (length > 1 && !receiveExactly(text.data(), length - 1)) break;
            if (previousCode != 12)
                hooks_.say(QStringLiteral("\nReceived an error message from device: %1")
                               .arg(QString::fromUtf8(text)));
        }
        if (hooks_.aborted()) break;
    }
    // A block whose payload was cut short is drained up to its length, and the last accepted file
    // is removed, since it cannot be whole.
    if (unreadBlock >= 2) {
        hooks_.say(QStringLiteral("\nDiscarding current data chunk."));
        quint32 remaining = unreadBlock - 1;
        while (remaining > 0) {
            quint32 got = 0;
            if (session_.receiveRaw(buffer.data(), qMin(remaining, kChunk), &got) != 0 || got == 0) break;
            remaining -= got;
        }
        if (!lastLocal.isEmpty()) ::unlink(lastLocal.constData());
    }
    // One reply for the whole list: 0 with no text when nothing failed, else the latest kept
    // failure.
    respond(keptCode, keptText.isEmpty() ? QString() : keptText, QVariantMap());
}

// ---- the device wants files back -----------------------------------------------------------

void fastBackupMessageHandlers::handleDownloadFiles(const QVariantList& message) {
    takeMessageProgress(message, QStringLiteral("DLMessageDownloadFiles"));
    if (message.size() < 2) {
        respond(-1, QStringLiteral("Malformed DLMessageDownloadFiles message"), QVariantMap());
        return;
    }
    QVariantMap errors;
    // Five bytes are kept in front of the data for the block header, so each block goes out in one
    // sendAll.
    std::vector<char> buffer(kChunk + 5);
    const QVariantList files = message.at(1).toList();
    for (const QVariant& item : files) {
        if (item.typeId() != QMetaType::QString) continue;
        const QByteArray path = item.toString().toUtf8();
        // The name is echoed first with a 4-byte length; a failed send ends the list before any
        // data.
        const QByteArray name = be32(quint32(path.size())) + path;
        if (!sendAll(name.constData(), quint32(name.size()))) break;

        int error = 0;
        bool sendFailed = false;
        const std::optional<QByteArray> local = guard_.local(path);
        struct stat info;
        if (!local) {
            // A refused path is never looked up on disk.
            error = kRefused;
        } else if (::stat(local->constData(), &info) != 0) {
            error = errno;
            if (error != ENOENT)
                hooks_.say(QStringLiteral("mb2_handle_send_file: stat failed on '%1': %2")
                               .arg(QString::fromUtf8(*local))
                               .arg(error));
        } else {
            hooks_.say(
                QStringLiteral("Sending '%1' (%2)").arg(QString::fromUtf8(path), readableSize(info.st_size)));
            // An empty file sends no data block, only the closing code-0 block below.
            if (info.st_size > 0) {
                const int fd = ::open(local->constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0) {
                    error = errno;
                    hooks_.say(QStringLiteral("mb2_handle_send_file: Error opening local file '%1': %2")
                                   .arg(QString::fromUtf8(*local))
                                   .arg(error));
                } else {
                    off_t left = info.st_size;
                    while (left > 0) {
                        const ssize_t n = ::read(fd, buffer.data() + 5, size_t(qMin<off_t>(left, kChunk)));
                        if (n <= 0) {
                            error = n < 0 ? errno : EIO;
                            hooks_.say(QStringLiteral("mb2_handle_send_file: read error"));
                            break;
                        }
                        // Header: length n + 1 (the code byte counts), then code 12, then the n
                        // data bytes.
                        const QByteArray length = be32(quint32(n) + 1);
                        std::memcpy(buffer.data(), length.constData(), 4);
                        buffer[4] = 12;
                        if (!sendAll(buffer.data(), quint32(n) + 5)) {
                            sendFailed = true;
                            break;
                        }
                        left -= n;
                    }
                    ::close(fd);
                }
            }
        }
        if (sendFailed) break;
        if (error == 0) {
            // A block of length 1 with code 0 marks the file as sent whole.
            const QByteArray done = be32(1) + QByteArray(1, '\0');
            if (!sendAll(done.constData(), 5)) break;
            continue;
        }
        // The first failing file is reported twice: as a code-6 block with the error text on the
        // connection, and in the reply's error map; the list then stops, so later files are not
        // sent.
        const QString text = error == kRefused && !local ? kRefusedText : errorText(error);
        errors.insert(QString::fromUtf8(path),
                      QVariantMap{{QStringLiteral("DLFileErrorString"), text},
                                  {QStringLiteral("DLFileErrorCode"), qint64(deviceErrorCode(error))}});
        const QByteArray textBytes = text.toUtf8();
        const QByteArray block = be32(quint32(textBytes.size()) + 1) + QByteArray(1, 6) + textBytes;
        if (!sendAll(block.constData(), quint32(block.size())))
            hooks_.say(QStringLiteral("could not send message"));
        break;
    }
    // Four zero bytes end the list whatever happened before; the reply is then -13 with the
    // per-file errors, or 0.
    const QByteArray end(4, '\0');
    sendAll(end.constData(), 4);
    if (!errors.isEmpty())
        respond(-13, QStringLiteral("Multi status"), errors);
    else
        respond(0, QString(), QVariantMap());
}

// ---- disk space ----------------------------------------------------------------------------

void fastBackupMessageHandlers::handleGetFreeDiskSpace(const QByteArray& targetFolder) {
    // Free space is the blocks available to unprivileged users times the fragment size; a failed
    // statvfs answers -1 with only the camera usage.
    struct statvfs fs;
    quint64 free = 0;
    int code = 0;
    if (::statvfs(targetFolder.constData(), &fs) == 0)
        free = quint64(fs.f_bavail) * quint64(fs.f_frsize);
    else
        code = -1;
    hooks_.say(QStringLiteral("DLMessageGetFreeDiskSpace %1").arg(free));
    // The device's camera roll is left out of the backup, so its size counts as free space.
    free += state_.cameraUsage;
    hooks_.say(
        QStringLiteral("DLMessageGetFreeDiskSpace %1 CameraUsage %2; MediaCacheUsage %3; PhotoUsage %4;")
            .arg(free)
            .arg(state_.cameraUsage)
            .arg(state_.mediaCacheUsage)
            .arg(state_.photoUsage));
    // With 10 GB free and a camera usage of 2 GB the device is told 12 GB; the other usages are
    // only logged.
    respond(code, QString(), QVariant::fromValue<quint64>(free));
}

void fastBackupMessageHandlers::handlePurgeDiskSpace() {
    respond(-1, QStringLiteral("Operation not supported"), QVariantMap());
}

// ---- listings and folders ------------------------------------------------------------------

void fastBackupMessageHandlers::handleContentsOfDirectory(const QVariantList& message) {
    // A malformed request is only logged and gets no reply.
    if (message.size() < 2 || message.at(1).typeId() != QMetaType::QString) {
        hooks_.say(QStringLiteral("ERROR: Malformed DLContentsOfDirectory message"));
        return;
    }
    const QByteArray path = message.at(1).toString().toUtf8();
    const std::optional<QByteArray> local = guard_.local(path);
    if (!local) {
        respond(deviceErrorCode(kRefused), kRefusedText, QVariantMap());
        return;
    }
    const QList<QByteArray> parts = pathParts(path);
    // The second path part names the shard: for "x/ab" the shard is ab, and a top-level listing
    // has none.
    const bool hasShard = parts.size() >= 2;
    const QString shard = hasShard ? QString::fromUtf8(parts.at(1)) : QString();

    QVariantMap answer;
    // A shard the index knows is answered from the index, so files left out on purpose appear as
    // stored; any other folder is listed from disk.
    const bool fromIndex = hasShard && state_.index.hasShard(shard);
    if (fromIndex) {
        answer = state_.index.shard(shard);
    } else if (DIR* dir = ::opendir(local->constData())) {
        while (const struct dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            // At the top level the program's own files are hidden from the device.
            if (!hasShard && (std::strcmp(name, "BackupFilesInfo.plist") == 0 ||
                              std::strcmp(name, "BackupModeInfo.dat") == 0 ||
                              std::strcmp(name, "Manifest.Decrypted.db") == 0))
                continue;
            struct stat info;
            const QByteArray child = *local + '/' + name;
            // lstat lists links as they are, without following them; entries that vanish meanwhile
            // are skipped.
            if (::lstat(child.constData(), &info) != 0) continue;
            answer.insert(QString::fromUtf8(name), listingEntry(info));
        }
        ::closedir(dir);
    }
    // A copy of the answer is written into the folder, its name telling whether it came from the
    // index (new) or the disk (old); a failed write is ignored.
    if (isFolder(*local)) {
        const QByteArray copy =
            *local + (fromIndex ? "/BackupFilesInfo.upload.new.plist" : "/BackupFilesInfo.upload.old.plist");
        writeWhole(copy, PropertyList::toBinary(answer));
    }
    respond(0, QString(), answer);
}

void fastBackupMessageHandlers::handleCreateDirectory(const QVariantList& message) {
    // A missing or non-string argument becomes an empty path, which the guard then decides on.
    const QByteArray path = message.value(1).toString().toUtf8();
    const std::optional<QByteArray> local = guard_.local(path);
    if (!local) {
        respond(deviceErrorCode(kRefused), kRefusedText, QVariant());
        return;
    }
    // errno is cleared so a failure that sets none is answered as EIO.
    errno = 0;
    if (makeDirectories(*local) != 0) {
        const int error = errno ? errno : EIO;
        // The error is logged only when the path still isn't a folder; the reply carries it either
        // way.
        if (!isFolder(*local)) hooks_.say(QStringLiteral("mkdir: %1 (%2)").arg(errorText(error)).arg(error));
        respond(deviceErrorCode(error), errorText(error), QVariant());
        return;
    }
    respond(0, QString(), QVariant());
}

void fastBackupMessageHandlers::handleMoveItems(const QVariantList& message) {
    // The message's own name picks the progress index, so either move message can be passed here.
    takeMessageProgress(message, message.value(0).toString());
    const QVariant items = message.value(1);
    if (items.typeId() != QMetaType::QVariantMap) {
        hooks_.say(QStringLiteral("Could not create dict iterator"));
        respond(-1, QStringLiteral("Could not create dict iterator"), QVariantMap());
        return;
    }
    int code = 0;
    QString text;
    const QVariantMap moves = items.toMap();
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) continue;
        const std::optional<QByteArray> source = guard_.local(it.key().toUtf8());
        const std::optional<QByteArray> destination = guard_.local(it.value().toString().toUtf8());
        // The first refused pair stops the remaining moves and sets the reply's error.
        if (!source || !destination) {
            code = deviceErrorCode(kRefused);
            text = kRefusedText;
            break;
        }
        // The destination is cleared before the rename, so a folder replaces an existing non-empty
        // folder instead of the rename failing.
        if (isFolder(*destination))
            removeTree(*destination);
        else
            ::unlink(destination->constData());
        // A missing source is skipped without error, after its destination was already removed.
        if (!exists(*source)) continue;
        if (::rename(source->constData(), destination->constData()) != 0) {
            const int error = errno;
            hooks_.say(QStringLiteral("Renameing '%1' to '%2' failed: %3 (%4)")
                           .arg(QString::fromUtf8(*source), QString::fromUtf8(*destination), errorText(error))
                           .arg(error));
            code = deviceErrorCode(error);
            text = errorText(error);
            break;
        }
        noteWritten(*destination);
    }
    guard_.forget();
    respond(code, text, QVariantMap());
}

void fastBackupMessageHandlers::handleRemoveItems(const QVariantList& message) {
    takeMessageProgress(message, message.value(0).toString());
    const QVariantList paths = message.value(1).toList();
    hooks_.say(QStringLiteral("Removing %1 file%2").arg(paths.size()).arg(paths.size() == 1 ? "" : "s"));
    int code = 0;
    QString text;
    for (const QVariant& item : paths) {
        if (item.typeId() != QMetaType::QString) continue;
        const QByteArray path = item.toString().toUtf8();
        const std::optional<QByteArray> local = guard_.local(path);
        if (!local) {
            code = deviceErrorCode(kRefused);
            text = kRefusedText;
            // A refused path sets the reply's error, but the remaining paths are still removed.
            continue;
        }
        const int error =
            isFolder(*local) ? removeTree(*local) : (::unlink(local->constData()) == 0 ? 0 : errno);
        if (error == 0 || error == ENOENT) continue;
        const qsizetype slash = path.indexOf('/');
        // Failures on a "Manifest.mbdx" right after the first slash are not logged, but still set
        // the reply's error.
        if (slash < 0 || path.mid(slash + 1) != "Manifest.mbdx")
            hooks_.say(QStringLiteral("Could not remove '%1': %2 (%3)")
                           .arg(QString::fromUtf8(*local), errorText(error))
                           .arg(error));
        // The reply carries the error of the last failing path.
        code = deviceErrorCode(error);
        text = errorText(error);
    }
    guard_.forget();
    respond(code, text, QVariantMap());
}

void fastBackupMessageHandlers::handleCopyItem(const QVariantList& message) {
    if (message.value(1).typeId() != QMetaType::QString || message.value(2).typeId() != QMetaType::QString) {
        respond(-1, QStringLiteral("Malformed DLMessageCopyItem message"), QVariantMap());
        return;
    }
    const std::optional<QByteArray> source = guard_.local(message.at(1).toString().toUtf8());
    const std::optional<QByteArray> destination = guard_.local(message.at(2).toString().toUtf8());
    if (!source || !destination) {
        respond(deviceErrorCode(kRefused), kRefusedText, QVariantMap());
        return;
    }
    hooks_.say(QStringLiteral("Copying '%1' to '%2'")
                   .arg(QString::fromUtf8(*source), QString::fromUtf8(*destination)));
    int error = 0;
    struct stat info;
    // lstat: a symbolic link source is neither folder nor regular file and is answered with
    // EINVAL.
    if (::lstat(source->constData(), &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        errno = 0;
        // An existing destination folder is reused; same-named files in it are replaced by
        // copyFile's truncating open.
        if (!isFolder(*destination) && makeDirectories(*destination) != 0) {
            error = errno ? errno : EIO;
            hooks_.say(QStringLiteral("ERROR: Unable to create destination directory '%1': %2 (%3)")
                           .arg(QString::fromUtf8(*destination), errorText(error))
                           .arg(error));
        } else if (DIR* dir = ::opendir(source->constData())) {
            // One level deep: the regular files of the folder.
            while (const struct dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                const QByteArray from = *source + '/' + entry->d_name;
                struct stat child;
                if (::lstat(from.constData(), &child) != 0 || !S_ISREG(child.st_mode)) continue;
                const int failed = copyFile(from, *destination + '/' + entry->d_name);
                // A failing file does not stop the others; the last failure is kept.
                if (failed) error = failed;
            }
            ::closedir(dir);
        } else {
            error = errno;
        }
    } else if (S_ISREG(info.st_mode)) {
        error = copyFile(*source, *destination);
        // Only a single-file copy is checked against Status.plist; files copied out of a folder
        // are not.
        if (error == 0) noteWritten(*destination);
    } else {
        error = EINVAL;
    }
    // Sets the same disk-full flag that the upload handler turns into abort requests.
    if (error == ENOSPC) state_.diskFull = true;
    // A failed copy is answered as one: the device would otherwise take it for done.
    if (error != 0)
        respond(deviceErrorCode(error), errorText(error), QVariantMap());
    else
        respond(0, QString(), QVariantMap());
}

int fastBackupMessageHandlers::handleProcessMessage(const QVariantList& message) {
    // Returns the negated ErrorCode (0 for code 0, -n for code n), or -1 when the argument is not
    // a dictionary or has no integer code; the description and any Content text are logged.
    const QVariant item = message.value(1);
    if (item.typeId() != QMetaType::QVariantMap) {
        hooks_.say(QStringLiteral("DLMessageProcessMessage Unknown message received!"));
        return -1;
    }
    const QVariantMap dict = item.toMap();
    const QVariant codeValue = dict.value(QStringLiteral("ErrorCode"));
    int result = -1;
    if (codeValue.typeId() == QMetaType::LongLong || codeValue.typeId() == QMetaType::ULongLong ||
        codeValue.typeId() == QMetaType::Int) {
        const int code = int(codeValue.toLongLong());
        result = -code;
        if (code != 0) {
            hooks_.say(QStringLiteral("DLMessageProcessMessage error_code %1").arg(result));
            const QVariant description = dict.value(QStringLiteral("ErrorDescription"));
            hooks_.say(description.typeId() == QMetaType::QString
                           ? QStringLiteral("ErrorCode %1: %2").arg(code).arg(description.toString())
                           : QStringLiteral("ErrorCode %1: (Unknown)").arg(code));
        }
    }
    const QVariant content = dict.value(QStringLiteral("Content"));
    if (content.typeId() == QMetaType::QString) hooks_.say(QStringLiteral("Content:\n") + content.toString());
    return result;
}
