/*
 * Turns each link alert into the title, body and buttons of its sheet. The presenter reports the
 * pressed button by its index in buttons, so the order given here fixes what index 0 means. Only
 * the new-device alert and the two port alerts use the subject; the others ignore it. Paragraphs
 * are separated by "\r\r".
 */
#include "android/androidLinkAlerts.h"

LinkAlertText LinkAlertText::of(LinkAlert alert, const QString& subject) {
    switch (alert) {
        // Button 0 accepts and button 1 ignores, so any completion that tells them apart depends
        // on this order.
        case LinkAlert::NewConnection: {
            QString text = QStringLiteral(
                "New device detected, you can: \r\rClick 'Accept New Connection', and click "
                "'Retry' in Ossmerick on your phone;\r\rOr click 'Ignore' to ignore the detected device;");
            // The user accepts a phone they can recognise, not whichever host asked first.
            if (!subject.isEmpty()) text += QStringLiteral("\r\rThe detected device: ") + subject;
            return {QStringLiteral("Android Device Detected"),
                    text,
                    {QStringLiteral("Accept New Connection"), QStringLiteral("Ignore")}};
        }
        case LinkAlert::PortsInUse:
            // The subject is inserted at %1: for example, "60012, 60013 (TCP)" reads "The ports
            // 60012, 60013 (TCP) could not be opened".
            return {QStringLiteral("Phones Cannot Connect"),
                    QStringLiteral("The ports %1 could not be opened, so no phone can reach this window. "
                                   "Another program may be using them (another copy of Pavrondel, "
                                   "perhaps): close it, then start Pavrondel again.")
                        .arg(subject),
                    {QStringLiteral("Ok")}};
        case LinkAlert::SomePortsInUse:
            return {QStringLiteral("Some Ports Could Not Be Opened"),
                    QStringLiteral("The ports %1 could not be opened. Phones still reach this window through "
                                   "its other ports.\r\rIf a phone does not find this window, type the "
                                   "connection code that Ossmerick shows into the connection guide.")
                        .arg(subject),
                    {QStringLiteral("Ok")}};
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
    // Reached only with a value outside the enumeration: the title and text are empty and there
    // are no buttons.
    return {};
}
