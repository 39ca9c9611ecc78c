#include "android/androidLinkAlerts.h"

LinkAlertText LinkAlertText::of(LinkAlert alert) {
    switch (alert) {
        case LinkAlert::NewConnection:
            return {
                QStringLiteral("Android Device Detected"),
                QStringLiteral("New device detected, you can: \r\rClick 'Accept New Connection', and click "
                               "'Retry' in Ossmerick on your phone;\r\rOr click 'Ignore' to ignore the detected "
                               "device;"),
                {QStringLiteral("Accept New Connection"), QStringLiteral("Ignore")}};
        case LinkAlert::NeedUpdateAppOnAndroid:
            return {QStringLiteral("App Outdated"),
                    QStringLiteral("Please update Ossmerick on your phone"),
                    {QStringLiteral("Ok")}};
        case LinkAlert::NeedUpdateAppOnMac:
            return {QStringLiteral("App Outdated"),
                    QStringLiteral("Please update Pavrondel on this computer"),
                    {QStringLiteral("Ok")}};
        case LinkAlert::RestoreDefaultSMSApp:
            return {QStringLiteral("Action Required"),
                    QStringLiteral("Backup finished, please set the default SMS app back on your phone."),
                    {QStringLiteral("Ok")}};
    }
    return {};
}
