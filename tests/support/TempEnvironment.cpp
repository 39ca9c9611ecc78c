#include "support/TempEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace TempEnvironment {
namespace {
std::unique_ptr<QTemporaryDir> g_root;
}

void installForProcess() {
    if (g_root) return;
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pavrondel-test-XXXXXX"));
    const QString base = g_root->path();
    QDir().mkpath(base + QStringLiteral("/data"));
    QDir().mkpath(base + QStringLiteral("/config"));
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    // Each test process gets the same locale and zone, whatever the machine has.
    qputenv("TZ", "UTC");
}

QString root() { return g_root ? g_root->path() : QString(); }

}  // namespace TempEnvironment
