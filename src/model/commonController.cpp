/*
 * Keeps the settings dictionary and the image cache behind one mutex, held only around each hash
 * access. An image lookup first copies a cached entry out under the lock; on a miss it builds
 * ":/images/name.type", then loads or renders outside the lock and stores the result through
 * setResourceByKey. Bitmap keys are "type-name", and SVG keys add the size, so each rendered size
 * is a separate entry.
 */
#include "model/commonController.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The artwork is compiled into the model library's archive; referring to its initialiser
// here makes every program that uses the store link it.
static void initResources() { Q_INIT_RESOURCE(pavrondel_images); }

// The constructor is private and is only reached through sharedInstance, so resource registration
// runs once.
commonController::commonController() { initResources(); }

commonController& commonController::sharedInstance() {
    static commonController instance;  // once-only initialisation, thread-safe
    return instance;
}

QVariant commonController::getVar(const QString& key, const QVariant& defaultValue) {
    std::lock_guard lock(mutex_);
    auto it = varList_.constFind(key);
    if (it != varList_.constEnd()) return it.value();
    // An invalid default is returned without being stored, so a missing key keeps reading as
    // invalid.
    if (defaultValue.isValid()) varList_.insert(key, defaultValue);
    return defaultValue;
}

void commonController::setVar(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    if (value.isValid())
        varList_.insert(key, value);
    else
        varList_.remove(key);
}

QString commonController::resourcePath(const QString& name, const QString& type) {
    // resourcePath("icon", "png") gives ":/images/icon.png".
    return QStringLiteral(":/images/") + name + QLatin1Char('.') + type;
}

QString commonController::svgCacheKey(const QString& name, double width, double height,
                                      const QString& resourceType) {
    // "%f" prints six decimals: width 20 and height 20.5 give "20.000000-20.500000-svg-name", so
    // sizes that differ below a millionth share an entry.
    return QString::asprintf("%f-%f-", width, height) + resourceType + QLatin1Char('-') + name;
}

bool commonController::cached(const QString& key, QImage* image) const {
    std::lock_guard lock(mutex_);
    auto it = resourceList_.constFind(key);
    if (it == resourceList_.constEnd()) return false;
    *image = it.value();
    return true;
}

QImage commonController::loadAndCache(const QString& key, const QString& name, const QString& type) {
    const QString path = resourcePath(name, type);
    // A missing or undecodable resource is not cached, so every later call tries to load it again.
    if (!QFile::exists(path)) return {};
    QImage image(path);
    if (image.isNull()) return {};
    setResourceByKey(image, key);
    return image;
}

QImage commonController::getResourceByKey(const QString& key) {
    QImage image;
    if (cached(key, &image)) return image;
    // The key splits at the first dash: "png-a-b" gives type "png" and name "a-b". A name may
    // contain dashes, but a type may not.
    const int dash = key.indexOf(QLatin1Char('-'));
    if (dash < 0) return {};
    const QString type = key.left(dash);
    const QString name = key.mid(dash + 1);
    if (type != QLatin1String("bmp") && type != QLatin1String("png")) return {};
    return loadAndCache(key, name, type);
}

QImage commonController::getResourceByName(const QString& name, const QString& resourceType) {
    const QString key = resourceType + QLatin1Char('-') + name;
    QImage image;
    // The cache is checked before the type, so an image stored through setResourceByKey under any
    // key is returned even when its type could not be loaded.
    if (cached(key, &image)) return image;
    if (resourceType != QLatin1String("bmp") && resourceType != QLatin1String("png") &&
        resourceType != QLatin1String("icns"))
        return {};
    return loadAndCache(key, name, resourceType);
}

QImage commonController::getResourceByName(const QString& name, double width, double height,
                                           const QString& resourceType) {
    const QString key = svgCacheKey(name, width, height, resourceType);
    QImage image;
    if (cached(key, &image)) return image;
    if (resourceType != QLatin1String("svg")) return {};
    // Written as !(w > 0), the test also rejects NaN; the 16384 cap bounds the pixel buffer.
    if (!(width > 0) || !(height > 0) || width > 16384 || height > 16384) return {};

    QSvgRenderer renderer(resourcePath(name, resourceType));
    if (!renderer.isValid()) return {};
    // The pixel size is rounded up: a width of 20.5 gives 21 columns, and the last one is only
    // partly painted.
    image = QImage(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)),
                   QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before the SVG is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, width, height));
    // Painting is finished before the image is shared through the cache.
    painter.end();
    setResourceByKey(image, key);
    return image;
}

void commonController::setResourceByKey(const QImage& image, const QString& resourceKey) {
    if (image.isNull()) return;
    std::lock_guard lock(mutex_);
    resourceList_.insert(resourceKey, image);
}

QHash<QString, QImage> commonController::resourceList() const {
    std::lock_guard lock(mutex_);
    // Returns a snapshot, so later cache changes do not show in it.
    return resourceList_;
}

void commonController::setResourceList(const QHash<QString, QImage>& list) {
    std::lock_guard lock(mutex_);
    resourceList_ = list;
}

QHash<QString, QVariant> commonController::varList() const {
    std::lock_guard lock(mutex_);
    return varList_;
}

void commonController::setVarList(const QHash<QString, QVariant>& list) {
    std::lock_guard lock(mutex_);
    varList_ = list;
}
