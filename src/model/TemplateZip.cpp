#include "model/TemplateZip.h"

#include "TemplateZipSettings.h"

// The zips are compiled into the model library's archive; referring to their initialiser
// here makes every program that asks for a template link them.
static void initTemplateResources() { Q_INIT_RESOURCE(pavrondel_templates); }

namespace TemplateZip {

QString resourcePath(const QString& name) {
    static const bool initialised = (initTemplateResources(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/templates/") + name + QStringLiteral(".zip");
}

QByteArray password() { return QByteArrayLiteral(PAVRONDEL_TEMPLATE_ZIP_PASSWORD); }

}  // namespace TemplateZip
