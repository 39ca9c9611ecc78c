// render_artwork <in.svg> <out.png|out.bmp>
// Renders an SVG at its own size. A BMP keeps no transparency, so it is drawn over white.
#include "platform/CommandLineCheck.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
    const CommandLineCheck commandLine("usage: pavrondel_render_artwork in.svg out.png|out.bmp\n");
    // A non-negative result from the check ends the program with that code; a negative one lets it
    // go on to render.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QGuiApplication app(argc, argv);
    // Exit 2 marks a usage error, so it stays apart from 1, which means the SVG could not be read
    // or the image could not be saved.
    if (argc != 3) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(in);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // The suffix is matched without regard to case, so "OUT.BMP" also gets the opaque RGB32 format
    // with a white background, while every other name keeps an alpha channel that starts fully
    // transparent.
    const bool bmp = out.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
    QImage image(renderer.defaultSize(), bmp ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    image.fill(bmp ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    // QImage::save picks the file format from the suffix of the name, so an unknown suffix makes
    // it fail and the exit code 1.
    return image.save(out) ? 0 : 1;
}
