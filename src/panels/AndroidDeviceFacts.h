#pragma once

#include <QString>

// The facts an Android phone reported about itself, as the link keeps them.
struct AndroidDeviceFacts {
    QString fDeviceName;
    QString fBuildBrand;
    QString fBuildModel;
    QString fBuildVersionRelease;
    QString fBuildVersionINT;
    QString fBuildSerial;
    QString fBuildManufacturer;
    QString fDefaultSMSApp;
    QString fDefaultSMSAppVersion;
    QString fProcessID;
    QString fIP;
    QString fBuildType;
};
