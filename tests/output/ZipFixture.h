#pragma once

#include "model/ProgressReceiver.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <vector>

// Zips written by the tests with libarchive, and a bar that records what reaches it.
struct Entry {
    QByteArray name;
    QByteArray data;
    unsigned type = AE_IFREG;
};

// Writes a zip with libarchive; encryption "" (none), "zipcrypt" or "aes256".
inline void writeZip(const QString& path, const std::vector<Entry>& entries, const char* encryption = "",
                     const char* password = nullptr) {
    archive* zip = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
    if (*encryption) {
        ASSERT_EQ(archive_write_set_options(
                      zip, QByteArray(QByteArray("zip:encryption=") + encryption).constData()),
                  ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_passphrase(zip, password), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(zip, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.data.constData());
        archive_entry_set_size(entry, e.type == AE_IFREG ? e.data.size() : 0);
        ASSERT_EQ(archive_write_header(zip, entry), ARCHIVE_OK);
        if (e.type == AE_IFREG) archive_write_data(zip, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what reaches the main loader's bar.
struct RecordingBar : ProgressReceiver {
    std::vector<double> positions;
    double sectionMax = -1;
    void setupProgressSection(quint64, quint64, double max, quint64, quint64) override { sectionMax = max; }
    void setProgressPos(quint64, double pos, quint64) override { positions.push_back(pos); }
    void setProgressInc(quint64, double, quint64) override {}
};

// Every entry below a folder, hidden ones included, with the bytes of its files ("<folder>"
// for a folder, "-> target" for a link): two equal snapshots are the same tree byte for byte.
inline QMap<QString, QByteArray> folderSnapshot(const QString& folder) {
    QMap<QString, QByteArray> snapshot;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = path.mid(folder.size());
        if (info.isSymLink())
            snapshot.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            snapshot.insert(relative, "<folder>");
        else
            snapshot.insert(relative, readAll(path));
    }
    return snapshot;
}
