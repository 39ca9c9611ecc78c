// preview_bench [--count N] [--width W] [--height H] [--quality Q]
//
// Previews of large photos as the rows are measured: writes N JPEG photos (default 20 of
// 4000 x 3000 pixels filled with noise, JPEG quality 75), then asks the attachment loader's preview for each
// at 72 dpi, first while no preview exists (each is scaled and written), then again (each is found). A bare
// baseline in the same run decodes each photo scaled with Qt's image reader and writes the PNG, with nothing
// of the program around it. Prints previews per second for all three.

#include "cells/AttachmentPreview.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <ctime>

namespace {

const char* const kUsage =
    "usage: preview_bench [--count N] [--width W] [--height H] [--quality Q]\n"
    "  previews per second of N noisy W x H JPEG photos at 72 dpi (default 20 of 4000 x 3000):\n"
    "  a bare Qt scaled decode and PNG write, the first pass that makes the previews, the second\n"
    "  that finds them; Q is the photos' JPEG quality (default 75)\n";

QImage noise(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return image;
}

double perSecond(qint64 count, qint64 nanoseconds) { return nanoseconds > 0 ? count * 1e9 / nanoseconds : 0; }

// The processor time of this process: on a busy machine it shows the rate one core of its own
// would reach, where the wall clock also counts the time the process waited for a core.
qint64 cpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Times one pass: wall and processor nanoseconds.
struct Pass {
    qint64 wall = 0;
    qint64 cpu = 0;
};

template <typename Work>
Pass timed(Work work) {
    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = cpuNanoseconds();
    work();
    return {timer.nsecsElapsed(), cpuNanoseconds() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        kUsage, {{"--count", true}, {"--width", true}, {"--height", true}, {"--quality", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int count = 20;
    int width = 4000;
    int height = 3000;
    int quality = 75;  // Qt's own default for JPEG
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        }
        int* target = arg == QLatin1String("--count")     ? &count
                      : arg == QLatin1String("--width")   ? &width
                      : arg == QLatin1String("--height")  ? &height
                      : arg == QLatin1String("--quality") ? &quality
                                                          : nullptr;
        bool ok = false;
        if (target && i + 1 < args.size()) *target = args.at(++i).toInt(&ok);
        if (!target || !ok || *target <= 0 || *target > 20000 || quality > 100) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    out << "writing " << count << " photos of " << width << " x " << height << "...\n";
    out.flush();
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!noise(width, height, quint32(i + 1)).save(path, "JPEG", quality)) return 1;
        photos << path;
    }

    // Baseline: the same scaled decode and PNG write with nothing around it.
    const QSize target = QSize(width, height).scaled(320, 390, Qt::KeepAspectRatio);
    const Pass bare = timed([&] {
        for (const QString& photo : photos) {
            QImageReader reader(photo);
            reader.setScaledSize(target);
            reader.read().save(photo + QStringLiteral(".bare.png"), "PNG");
        }
    });

    qint64 made = 0;
    const Pass first = timed([&] {
        for (const QString& photo : photos) {
            QString preview;
            if (AttachmentPreview::loadAttachmentPreview(photo, photo, QStringLiteral("image/jpeg"), preview,
                                                         72) &&
                preview != photo)
                ++made;
        }
    });

    qint64 found = 0;
    const Pass second = timed([&] {
        for (const QString& photo : photos) {
            QString preview;
            if (AttachmentPreview::loadAttachmentPreview(photo, photo, QStringLiteral("image/jpeg"), preview,
                                                         72))
                ++found;
        }
    });

    const auto line = [&](const char* name, const Pass& pass) {
        out << QStringLiteral("%1 %2 previews/s (wall), %3 previews/s (processor time)\n")
                   .arg(QLatin1String(name), -32)
                   .arg(perSecond(count, pass.wall), 9, 'f', 1)
                   .arg(perSecond(count, pass.cpu), 9, 'f', 1);
    };
    line("bare scaled decode + PNG write:", bare);
    line(QStringLiteral("first pass (%1 made):").arg(made).toLatin1().constData(), first);
    line(QStringLiteral("second pass (%1 found):").arg(found).toLatin1().constData(), second);
    return made == count && found == count ? 0 : 1;
}
