#pragma once

#include <QByteArray>
#include <QString>

// The bundle's password-protected template zips ("android": the empty Android working
// databases; "fbm": the Messenger working database), made at build time and served from
// the resources.
namespace TemplateZip {

// ":/templates/<name>.zip".
QString resourcePath(const QString& name);

// The zips' password, a build setting. A secret: never log or show it.
QByteArray password();

}  // namespace TemplateZip
