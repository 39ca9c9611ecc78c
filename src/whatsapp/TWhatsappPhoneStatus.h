#pragma once

#include <QString>

// One status row of the older iPhone contacts database: a contact's status text and the
// profile picture it names (a path inside the app folder, without extension).
struct TWhatsappPhoneStatus {
    quint64 ZPHONE = 0;
    QString ZPICTUREID;
    QString ZPICTUREPATH;
    QString ZTEXT;
    QString ZWHATSAPPID;
};
