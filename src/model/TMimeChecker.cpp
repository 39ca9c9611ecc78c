/*
 * Works out how an attachment is typed: a MIME type from a file extension, a message type and
 * saved-copy extensions from a name and MIME type, and a readable description of a type. Two
 * built-in tables drive it. The extension table is loaded once into a hash by the constructor of
 * the single instance that sharedInstance builds, and the typing table is scanned row by row.
 * GetMimeTypeDetails uses a given MIME type, or derives one through GetMIMEFromExt, which falls
 * back to the system MIME database when the table has no row. Descriptions come from that
 * database, with one text of its own for a type the extension table invents.
 */
#include "model/TMimeChecker.h"

#include <QMimeDatabase>

namespace {

// A row of the extension table. Both pointers refer to string literals, so rows need no storage of
// their own and the whole table is constant.
struct ExtMime {
    const char* ext;
    const char* mime;
};

// Extension (lower case, no dot) to MIME type. Three extensions appear twice; the first row
// wins. Several values differ from the usual registrations on purpose: they decide the
// message type an attachment typed only by its name gets (see the typing table below).
const ExtMime kExtMIME[] = {
    {"323", "text/h323"},
    {"3gp", "video/3gp"},
    {"3gpp", "video/3gpp"},
    {"7z", "application/x-7z-compressed"},
    {"a", "application/x-archive"},
    {"aab", "application/x-authorware-bin"},
    {"aac", "audio/aac"},
    {"aam", "application/x-authorware-map"},
    {"aas", "application/x-authorware-seg"},
    {"abw", "application/x-abiword"},
    {"ace", "application/x-ace"},
    {"ai", "application/postscript"},
    {"aif", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},
    {"aiff", "audio/x-aiff"},
    {"alz", "application/x-alz"},
    {"amr", "audio/amr"},
    {"ani", "application/x-navi-animation"},
    {"arj", "application/x-arj"},
    {"art", "image/x-jg"},
    {"asf", "video/x-ms-asf"},
    {"asf", "application/vnd.ms-asf"},
    {"asx", "audio/x-ms-asx"},
    {"au", "audio/basic"},
    {"avi", "video/x-msvideo"},
    {"bat", "application/x-msdos-program"},
    {"bcpio", "application/x-bcpio"},
    {"bmp", "image/bmp"},
    {"boz", "application/x-bzip2"},
    {"bz", "application/x-bzip"},
    {"bz2", "application/x-bzip"},
    {"cab", "application/vnd.ms-cab-compressed"},
    {"caf", "audio/x-caf"},
    {"cat", "application/vnd.ms-pki.seccat"},
    {"ccn", "application/x-cnc"},
    {"cco", "application/x-cocoa"},
    {"cdf", "application/x-cdf"},
    {"cdr", "image/x-coreldraw"},
    {"cdt", "image/x-coreldrawtemplate"},
    {"cer", "application/pkix-cert"},
    {"chm", "application/vnd.ms-htmlhelp"},
    {"chrt", "application/vnd.kde.kchart"},
    {"cil", "application/vnd.ms-artgalry"},
    {"class", "application/java-vm"},
    {"clp", "application/x-msclip"},
    {"com", "application/x-msdos-program"},
    {"cpio", "application/x-cpio"},
    {"cpt", "image/x-corelphotopaint"},
    {"cpt", "application/mac-compactpro"},
    {"cqk", "application/x-calquick"},
    {"crd", "application/x-mscardfile"},
    {"crl", "application/pkix-crl"},
    {"csh", "application/x-csh"},
    {"css", "text/css"},
    {"dar", "application/x-dar"},
    {"dbf", "application/vnd.dbf"},
    {"dcr", "application/x-director"},
    {"deb", "application/vnd.debian.binary-package"},
    {"dir", "application/x-director"},
    {"dist", "vnd.apple.installer+xml"},
    {"distz", "vnd.apple.installer+xml"},
    {"djv", "image/vnd.djvu"},
    {"djvu", "image/vnd.djvu"},
    {"dl", "application/vnd.datalog"},
    {"dll", "application/x-msdos-program"},
    {"dmg", "application/x-apple-diskimage"},
    {"dng", "image/x-adobe-dng"},
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"dv", "video/dv"},
    {"dvi", "application/x-dvi"},
    {"dxr", "application/x-director"},
    {"ebk", "application/x-expandedbook"},
    {"eps", "application/postscript"},
    {"evy", "application/envoy"},
    {"exe", "application/x-msdos-program"},
    {"fdf", "application/fdf"},
    {"fif", "application/fractals"},
    {"flc", "video/x-flic"},
    {"fli", "video/fli"},
    {"flm", "application/vnd.kde.kivio"},
    {"fml", "application/x-file-mirror-list"},
    {"gif", "image/gif"},
    {"gl", "video/gl"},
    {"gnumeric", "application/x-gnumeric"},
    {"gsm", "audio/x-gsm"},
    {"gtar", "application/x-gtar"},
    {"gz", "application/gzip"},
    {"gzip", "application/x-gzip"},
    {"hdf", "application/x-hdf"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"hlp", "application/winhlp"},
    {"hpf", "application/x-icq-hpf"},
    {"hqx", "application/mac-binhex40"},
    {"hta", "application/hta"},
    {"htc", "text/x-component"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"htt", "text/webviewhtml"},
    {"ico", "image/vnd.microsoft.icon"},
    {"ief", "image/ief"},
    {"iii", "application/x-iphone"},
    {"ims", "application/vnd.ms-ims"},
    {"ins", "application/x-internet-signup"},
    {"iso", "application/x-iso9660-image"},
    {"ivf", "video/x-ivf"},
    {"jar", "application/java-archive"},
    {"jng", "image/x-jng"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"kar", "audio/midi"},
    {"karbon", "application/vnd.kde.karbon"},
    {"kfo", "application/vnd.kde.kformula"},
    {"kon", "application/vnd.kde.kontour"},
    {"kpr", "application/vnd.kde.kpresenter"},
    {"kpt", "application/vnd.kde.kpresenter"},
    {"kwd", "application/vnd.kde.kword"},
    {"kwt", "application/vnd.kde.kword"},
    {"latex", "application/x-latex"},
    {"lcc", "application/fastman"},
    {"lha", "application/x-lha"},
    {"lrm", "application/vnd.ms-lrm"},
    {"ls", "application/x-javascript"},
    {"lsf", "video/x-la-asf"},
    {"lsx", "video/x-la-asf"},
    {"lz", "application/x-lzip"},
    {"lzh", "application/x-lzh"},
    {"lzma", "application/x-lzma"},
    {"lzo", "application/x-lzop"},
    {"lzx", "application/x-lzx"},
    {"m13", "application/x-msmediaview"},
    {"m14", "application/x-msmediaview"},
    {"m3u", "audio/mpegurl"},
    {"m4a", "audio/x-mpg"},
    {"m4v", "video/x-m4v"},
    {"man", "application/x-troff-man"},
    {"mdb", "application/msaccess"},
    {"me", "application/x-troff-me"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mjf", "audio/x-vnd.audioexplosion.mjuicemediafile"},
    {"mng", "video/x-mng"},
    {"mny", "application/x-msmoney"},
    {"mocha", "application/x-javascript"},
    {"moov", "video/quicktime"},
    {"mov", "video/quicktime"},
    {"movie", "video/x-sgi-movie"},
    {"mp2", "audio/x-mpg"},
    {"mp3", "audio/x-mpg"},
    {"mp4", "video/mp4"},
    {"mpa", "video/mpeg"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/x-mpeg2a"},
    {"mpega", "audio/x-mpg"},
    {"mpg", "video/mpeg"},
    {"mpga", "audio/x-mpg"},
    {"mpkg", "vnd.apple.installer+xml"},
    {"mpp", "application/vnd.ms-project"},
    {"ms", "application/x-troff-ms"},
    {"msi", "application/x-msi"},
    {"mvb", "chemical/x-mopac-vib"},
    {"mxu", "video/vnd.mpegurl"},
    {"nix", "application/x-mix-transfer"},
    {"o", "application/x-object"},
    {"oda", "application/oda"},
    {"odb", "application/vnd.oasis.opendocument.base"},
    {"odc", "application/vnd.oasis.opendocument.chart"},
    {"odf", "application/vnd.oasis.opendocument.formula"},
    {"odg", "application/vnd.oasis.opendocument.graphics"},
    {"odi", "application/vnd.oasis.opendocument.image"},
    {"odm", "application/vnd.oasis.opendocument.text-master"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ogg", "application/ogg"},
    {"otg", "application/vnd.oasis.opendocument.graphics-template"},
    {"oth", "application/vnd.oasis.opendocument.text-web"},
    {"otp", "application/vnd.oasis.opendocument.presentation-template"},
    {"ots", "application/vnd.oasis.opendocument.spreadsheet-template"},
    {"ott", "application/vnd.oasis.opendocument.text-template"},
    {"p10", "application/pkcs10"},
    {"p12", "application/pkcs12"},
    {"p7b", "application/x-pkcs7-certificates"},
    {"p7m", "application/pkcs7-mime"},
    {"p7r", "application/x-pkcs7-certreqresp"},
    {"p7s", "application/pkcs7-signature"},
    {"package", "application/vnd.autopackage"},
    {"pages", "customerized/pages"},
    {"pat", "image/x-coreldrawpattern"},
    {"pbm", "image/x-portable-bitmap"},
    {"pcx", "image/vnd.zbrush.pcx"},
    {"pdf", "application/pdf"},
    {"pfr", "application/font-tdpfr"},
    {"pgm", "image/x-portable-graymap"},
    {"pict", "image/x-pict"},
    {"pkg", "vnd.apple.installer+xml"},
    {"pko", "application/vnd.ms-pki.pko"},
    {"pkpass", "application/vnd.apple.pkpass"},
    {"pl", "text/x-perl"},
    {"pls", "audio/x-scpls"},
    {"png", "image/png"},
    {"pnm", "image/x-portable-anymap"},
    {"pnq", "application/x-icq-pnq"},
    {"pntg", "image/x-macpaint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"ppm", "image/x-portable-pixmap"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"ppt", "application/mspowerpoint"},
    {"ppz", "application/vnd.ms-powerpoint"},
    {"ps", "application/postscript"},
    {"psd", "image/vnd.adobe.photoshop"},
    {"pub", "application/vnd.exstream-package"},
    {"qcp", "audio/qcelp"},
    {"qpw", "application/x-quattropro"},
    {"qt", "video/quicktime"},
    {"qtc", "video/x-qtc"},
    {"qtif", "image/x-quicktime"},
    {"qtl", "application/x-quicktimeplayer"},
    {"ra", "audio/x-pn-realaudio"},
    {"ram", "audio/x-pn-realaudio"},
    {"rar", "application/vnd.rar"},
    {"ras", "image/x-cmu-raster"},
    {"rdf", "application/rdf+xml"},
    {"rf", "image/vnd.rn-realflash"},
    {"rgb", "image/x-rgb"},
    {"rjs", "application/vnd.rn-realsystem-rjs"},
    {"rm", "audio/x-pn-realaudio"},
    {"rm", "application/vnd.rn-realmedia"},
    {"rmf", "application/vnd.rmf"},
    {"rmp", "application/vnd.rn-rn_music_package"},
    {"rms", "application/vnd.jcp.javame.midlet-rms"},
    {"rmx", "application/vnd.rn-realmedia"},
    {"rnx", "application/vnd.rn-realplayer"},
    {"rp", "image/vnd.rn-realpix"},
    {"rpm", "application/x-redhat-package-manager"},
    {"rsml", "application/vnd.rn-rsml"},
    {"rss", "application/x-rss+xml"},
    {"rt", "text/vnd.rn-realtext"},
    {"rtsp", "application/x-rtsp"},
    {"rtx", "text/richtext"},
    {"rv", "video/vnd.rn-realvideo"},
    {"scd", "application/vnd.scribus"},
    {"scm", "application/vnd.lotus-screencam"},
    {"sd2", "audio/x-sd2"},
    {"sda", "application/vnd.stardivision.draw"},
    {"sdc", "application/vnd.stardivision.calc"},
    {"sdd", "application/vnd.stardivision.impress"},
    {"sdp", "application/sdp"},
    {"ser", "application/java-serialized-object"},
    {"setpay", "application/set-payment-initiation"},
    {"setreg", "application/set-registration-initiation"},
    {"sgi", "image/x-sgi"},
    {"sgm", "text/sgml"},
    {"sgml", "text/sgml"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"shtml", "server-parsed-html"},
    {"shw", "application/x-corelpresentations"},
    {"sid", "audio/prs.sid"},
    {"sit", "application/x-stuffit"},
    {"sitx", "application/x-stuffit"},
    {"skd", "application/vnd.koan"},
    {"skm", "application/vnd.koan"},
    {"skp", "application/vnd.koan"},
    {"skt", "application/vnd.koan"},
    {"smf", "application/vnd.stardivision.math"},
    {"smi", "application/smil+xml"},
    {"smil", "application/smil+xml"},
    {"snd", "audio/basic"},
    {"spl", "application/futuresplash"},
    {"ssm", "application/streamingmedia"},
    {"sst", "application/vnd.ms-pki.certstore"},
    {"stc", "application/vnd.sun.xml.calc.template"},
    {"std", "application/vnd.sun.xml.draw.template"},
    {"sti", "application/vnd.sun.xml.impress.template"},
    {"stl", "model/stl"},
    {"stw", "application/vnd.sun.xml.writer.template"},
    {"sv4cpio", "application/x-sv4cpio"},
    {"sv4crc", "application/x-sv4crc"},
    {"svg", "image/svg-xml"},
    {"svgz", "image/svg-xml"},
    {"svi", "application/softvision"},
    {"swf", "application/vnd.adobe.flash.movie"},
    {"swf1", "application/x-shockwave-flash"},
    {"sxc", "application/vnd.sun.xml.calc"},
    {"sxg", "application/vnd.sun.xml.writer.global"},
    {"sxi", "application/vnd.sun.xml.impress"},
    {"sxm", "application/vnd.sun.xml.math"},
    {"sxw", "application/vnd.sun.xml.writer"},
    {"t", "text/troff"},
    {"tar", "application/x-tar"},
    {"targa", "image/x-targa"},
    {"tbz", "application/x-bzip-compressed-tar"},
    {"tbz2", "application/x-bzip-compressed-tar"},
    {"tcl", "application/x-tcl"},
    {"tex", "text/x-tex"},
    {"texi", "application/x-texinfo"},
    {"texinfo", "application/x-texinfo"},
    {"tgz", "application/x-gtar-compressed"},
    {"thumb", "image/jpeg"},
    {"tif", "image/x-tiff"},
    {"tiff", "image/x-tiff"},
    {"tlz", "application/x-lzma-compressed-tar"},
    {"torrent", "application/x-bittorrent"},
    {"tr", "text/troff"},
    {"trm", "application/x-msterminal"},
    {"troff", "application/x-troff"},
    {"tsp", "application/dsptype"},
    {"ttz", "application/t-time"},
    {"txt", "text/plain"},
    {"txz", "application/x-xz-compressed-tar"},
    {"udeb", "application/vnd.debian.binary-package"},
    {"uin", "application/x-icq"},
    {"uls", "text/iuls"},
    {"urls", "application/x-url-list"},
    {"ustar", "application/x-ustar"},
    {"vcd", "application/x-cdlink"},
    {"vcf", "text/x-vcard"},
    {"vcs", "text/x-vcalendar"},
    {"vor", "application/vnd.stardivision.writer"},
    {"vsl", "application/x-cnet-vsl"},
    {"wav", "audio/x-wav"},
    {"wax", "audio/x-ms-wax"},
    {"wb1", "application/x-quattropro"},
    {"wb2", "application/x-quattropro"},
    {"wb3", "application/x-quattropro"},
    {"wbmp", "image/vnd.wap.wbmp"},
    {"wcm", "application/vnd.ms-works"},
    {"wdb", "application/vnd.ms-works"},
    {"webp", "image/webp"},
    {"wks", "application/vnd.ms-works"},
    {"wm", "video/x-ms-wm"},
    {"wma", "audio/x-ms-wma"},
    {"wmd", "application/x-ms-wmd"},
    {"wml", "text/vnd.wap.wml"},
    {"wmlc", "application/vnd.wap.wmlc"},
    {"wmls", "text/vnd.wap.wmlscript"},
    {"wmlsc", "application/vnd.wap.wmlscriptc"},
    {"wmp", "video/x-ms-wmp"},
    {"wms", "application/x-ms-wms"},
    {"wmv", "video/x-ms-wmv"},
    {"wmx", "video/x-ms-wmx"},
    {"wmz", "application/x-ms-wmz"},
    {"wp5", "application/vnd.wordperfect"},
    {"wpd", "application/vnd.wordperfect"},
    {"wpl", "application/vnd.ms-wpl"},
    {"wps", "application/vnd.ms-works"},
    {"wri", "application/x-mswrite"},
    {"wsc", "application/vnd.wfa.wsc"},
    {"wvx", "video/x-ms-wvx"},
    {"xbm", "image/x-xbitmap"},
    {"xfdf", "application/xfdf"},
    {"xlb", "application/vnd.ms-excel"},
    {"xls", "application/x-msexcel"},
    {"xml", "text/xml"},
    {"xpi", "application/x-xpinstall"},
    {"xpm", "image/x-xpixmap"},
    {"xps", "application/vnd.ms-xpsdocument"},
    {"xsd", "application/xml"},
    {"xul", "application/vnd.mozilla.xul+xml"},
    {"xwd", "image/x-xwindowdump"},
    {"z", "application/x-compress"},
    {"zip", "application/x-zip-compressed"},
    {"zoo", "application/x-zoo"},
};

// A row of the typing table. An empty ext1 or ext2 means the type has no such extension.
// GetMimeTypeDetails hands both back as QStrings, so an empty literal becomes an empty text for
// the caller.
struct MimeType {
    const char* mime;
    // Copied as it stands into the caller's messageType when this row's MIME type matches; the
    // same value appears on many rows.
    quint64 messageType;
    // Extensions for a saved copy, each with its leading dot, in order of preference: image/jpeg
    // gives .jpg first and .jpeg second.
    const char* ext1;
    const char* ext2;
};

// MIME type (lower case) to message type and the extensions of a saved copy.
const MimeType kTyping[] = {
    {"text/plain", 128, "", ""},
    {"text/xml", 128, ".xml", ""},
    {"text/html", 128, ".html", ""},
    {"image/jpeg", 4, ".jpg", ".jpeg"},
    {"image/gif", 4, ".gif", ""},
    {"image/png", 4, ".png", ""},
    {"image/heic", 4, ".heic", ""},
    {"image/heic-sequence", 4, ".heic", ""},
    {"image/heif", 4, ".heif", ""},
    {"image/heif-sequence", 4, ".heif", ""},
    {"image/x-adobe-dng", 4, ".dng", ""},
    {"image/tiff", 4, ".tiff", ""},
    {"image/x-tiff", 4, ".tiff", ""},
    {"image/webp", 4, ".webp", ""},
    {"audio/amr", 8, ".amr", ""},
    {"audio/x-m4a", 8, ".m4a", ""},
    {"audio/mp4", 8, ".m4a", ""},
    {"audio/x-caf", 8, ".caf", ""},
    {"audio/mpeg", 8, ".mp3", ""},
    {"audio/x-wav", 8, ".wav", ""},
    {"video/3gp", 16, ".3gp", ""},
    {"video/3gpp", 16, ".3gp", ".3gpp"},
    {"video/quicktime", 16, ".mov", ""},
    {"video/mp4", 16, ".mp4", ""},
    {"video/x-m4v", 16, ".m4v", ""},
    {"text/vcard", 32, ".vcf", ""},
    {"text/x-vcard", 32, ".vcf", ""},
    {"text/x-vlocation", 64, ".vcf", ""},
    {"text/x-vcalendar", 64, ".vcs", ""},
    {"application/audio-message", 8, ".amr", ""},
    {"application/sdoc", 128, ".sdocx", ""},
    {"application/pdf", 128, ".pdf", ""},
    {"application/zip", 128, ".zip", ""},
    {"application/msword", 128, ".doc", ""},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", 128, ".docx", ""},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 128, ".xlsx", ""},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", 128, ".pptx", ""},
    {"application/vnd.apple.pkpass", 128, ".pkpass", ""},
    {"application/x-diskcopy", 128, ".dmg", ""},
};

}  // namespace

// A function-local static, so the tables are loaded on the first call and, under C++11 rules, only
// once even if several threads make that first call together. Later calls return the same object.
TMimeChecker& TMimeChecker::sharedInstance() {
    static TMimeChecker checker;
    return checker;
}

// Runs once per process through sharedInstance. Copies the extension table into a hash keyed by
// the lower-case extension, so a lookup costs one hash probe instead of a scan.
TMimeChecker::TMimeChecker() {
    // Reserving for every row, duplicates included, slightly overshoots the final count but avoids
    // rehashing while the rows go in.
    FExtMIME_.reserve(static_cast<qsizetype>(std::size(kExtMIME)));
    for (const ExtMime& row : kExtMIME) {
        const QString ext = QString::fromLatin1(row.ext);
        // Keeps the first row for a repeated extension: "asf" maps to "video/x-ms-asf" and the
        // later "application/vnd.ms-asf" row is skipped, and likewise for "cpt" and "rm". Calling
        // insert alone would let the last row win instead.
        if (!FExtMIME_.contains(ext)) FExtMIME_.insert(ext, QString::fromLatin1(row.mime));
    }
}

// Only the last path component counts, so a dot in a folder name is ignored. "a.b/file" gives an
// empty text, "dir/photo.JPG" gives "JPG" with its case kept, ".hidden" gives "hidden", and
// "name." gives an empty text.
QString TMimeChecker::extensionOf(const QString& fileName) {
    // lastIndexOf gives -1 when there is no slash, so mid starts at 0 and the whole name is the
    // component. Only forward slashes split the name.
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString last = fileName.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // With no dot at all the result is a default-constructed, null text.
    if (dot < 0) return {};
    return last.mid(dot + 1);
}

// Lookups lower-case the extension first because the table keys are all lower case: "JPG" becomes
// "jpg" and finds "image/jpeg".
QString TMimeChecker::GetMIMEFromExt(const QString& ext) const {
    // An empty extension returns at once, so the system database is never asked about the bare
    // name "x.".
    if (ext.isEmpty()) return {};
    const QString lower = ext.toLower();
    // QHash::value gives an empty text for a missing key, and that is how absence is detected. No
    // table row has an empty MIME type, so no row is mistaken for a miss.
    const QString fromTable = FExtMIME_.value(lower);
    if (!fromTable.isEmpty()) return fromTable;
    // The system's shared MIME database stands in for the platform's type registry.
    static const QMimeDatabase database;
    // The system database matches by file-name pattern, so a dummy name ending in the extension
    // asks what it knows for that extension alone. When several types match, the first in the
    // returned list is taken; no match gives an empty text.
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + lower);
    return types.isEmpty() ? QString() : types.first().name();
}

// Decides the message type in three tiers. A MIME type found in the typing table gives that row's
// values. Any other known MIME type gives 128 with the name's own extension. With no MIME type at
// all, only one special extension is recognised before the same 128 or 1024 fallback.
bool TMimeChecker::GetMimeTypeDetails(const QString& fileName, const QString& mime, quint64& messageType,
                                      QString& ext1, QString& ext2) const {
    // Cleared up front because only a typing-table match or the 128 fallback set them. Every other
    // path leaves them empty rather than holding a caller's earlier values.
    ext1.clear();
    ext2.clear();
    const QString ext = extensionOf(fileName);
    QString m = mime;
    // A MIME type passed in wins over the name: "photo.png" with mime "image/jpeg" is typed from
    // the MIME type. Only an empty one lets the extension decide.
    if (m.isEmpty()) m = GetMIMEFromExt(ext);
    // Lower-cased because the typing rows are lower case and are compared exactly; "Image/JPEG"
    // would otherwise miss its row.
    m = m.toLower();

    if (!m.isEmpty()) {
        // Linear scan where the first matching row wins. For example, "scan.TIF" with no MIME type
        // gives "tif", the extension table gives "image/x-tiff", and this finds that row, so
        // messageType is 4, ext1 is ".tiff" and ext2 is empty.
        for (const MimeType& row : kTyping) {
            if (m == QLatin1String(row.mime)) {
                messageType = row.messageType;
                ext1 = QString::fromLatin1(row.ext1);
                ext2 = QString::fromLatin1(row.ext2);
                return true;
            }
        }
        // A MIME type outside the typing table with no name to go on is the only MIME path that
        // fails: messageType becomes 1024 and ext1 and ext2 stay empty.
        if (fileName.isEmpty()) {
            messageType = 1024;
            return false;
        }
        // Any other known MIME type is typed 128, with the name's own extension in its own case:
        // mime "application/x-foo" with "report.FOO" gives ext1 ".FOO".
        messageType = 128;
        // A name without an extension gives none, rather than a lone dot.
        if (!ext.isEmpty()) ext1 = QLatin1Char('.') + ext;
        return true;
    }
    // Reached only when no MIME type was given or could be derived. This one extension is matched
    // in any case and gives 4 with no saved-copy extensions.
    if (ext.toLower() == QLatin1String("pluginpayloadattachment")) {
        messageType = 4;
        return true;
    }
    // Otherwise a non-empty name gives 128 and success, and an empty name gives 1024 and failure,
    // keeping the rule that false means 1024.
    messageType = fileName.isEmpty() ? 1024 : 128;
    return messageType != 1024;
}

// An empty MIME type returns a null text without touching the database; otherwise the database's
// description for the type is used.
QString TMimeChecker::descriptionFromMIME(const QString& mime) const {
    if (mime.isEmpty()) return {};
    // A second function-local database, built on the first description lookup independently of the
    // one in GetMIMEFromExt.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mime);
    // An invalid type, as for a name the system database does not know, yields an empty
    // description.
    QString description = type.isValid() ? type.comment() : QString();
    // The extension table maps "pages" to "customerized/pages", a type the database may not know,
    // so this supplies its text. The match is case-sensitive and is used only when the database
    // gave nothing.
    if (description.isEmpty() && mime == QLatin1String("customerized/pages"))
        description = QStringLiteral("Pages Document");
    return description;
}

QString TMimeChecker::descriptionFromExt(const QString& ext) const {
    // Chains the two lookups: "JPG" goes through the table to "image/jpeg" and then to the
    // database's text for that type. An extension with no type gives an empty text without a
    // description lookup.
    const QString mime = GetMIMEFromExt(ext);
    return mime.isEmpty() ? QString() : descriptionFromMIME(mime);
}

// Counts raw rows, so the repeated extensions make it larger than the hash built from the table.
qsizetype TMimeChecker::tableRowCount() { return static_cast<qsizetype>(std::size(kExtMIME)); }
