#pragma once

#include <QString>

// One profile picture row of the iPhone chat database (a path inside the app folder,
// without extension).
struct TWhatsappProfilePictureItemRecord {
    QString ZPATH;
    QString ZPICTUREID;
};
