# Libraries from Debian packages, found once and used by the subsystem folders as imported
# targets. Every package named here is listed in scripts/packages.txt.
find_package(SQLite3 REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(THRIFT REQUIRED IMPORTED_TARGET thrift)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# iPhones on USB: the device layer over usbmuxd and lockdown (libimobiledevice 1.3).
pkg_check_modules(IMOBILEDEVICE REQUIRED IMPORTED_TARGET libimobiledevice-1.0 libusbmuxd-2.0)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
# HEIF/HEIC pictures (the iPhone's photos) for previews.
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
find_package(OpenSSL REQUIRED)
find_package(Protobuf REQUIRED)
# Qt's private font engine header (the colour glyph metrics) includes FreeType's.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
