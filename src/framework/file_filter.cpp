/*
 * Turns a semicolon-separated list of extensions into the entries of a file chooser's filter and
 * into its default extension. Both results come from the same splitting step, so they agree on
 * order and on which items count. Each extension is then looked up in a constant table for its
 * Czech description, with a general word for unknown ones. Nothing here changes shared state, so
 * calls do not depend on one another.
 */
#include "framework/file_filter.h"

#include "platform/text.h"

namespace tresorio {
namespace {

struct FileType {
    const char* ext;
    const char* description;
};

// The file types the choosers name.
constexpr FileType kFileTypes[] = {
    {"7z", "Komprinovaná data 7zip"},
    {"zip", "Archiv ZIP"},
    {"rar", "Archiv RAR"},
    {"tar", "Archiv TAR"},
    {"gz", "Archiv GZip"},
    {"bz2", "Archiv BZip2"},
    {"xz", "Archiv XZ"},
    {"cab", "Archiv CAB"},
    {"fbk", "Záloha databáze Firebird"},
    {"gbk", "Záloha databáze GBAK"},
    {"fdb", "Databáze Firebird"},
    {"gdb", "Databáze InterBase"},
    {"ib", "Databáze InterBase"},
    {"sql", "Skript SQL"},
    {"db", "Databáze"},
    {"mdb", "Databáze Access"},
    {"dbf", "Tabulka dBase"},
    {"csv", "Text oddělený středníky"},
    {"txt", "Textový soubor"},
    {"log", "Soubor protokolu"},
    {"ini", "Soubor nastavení"},
    {"cfg", "Konfigurační soubor"},
    {"conf", "Konfigurační soubor"},
    {"xml", "Dokument XML"},
    {"xsd", "Schéma XML"},
    {"xsl", "Transformace XSL"},
    {"json", "Dokument JSON"},
    {"htm", "Stránka HTML"},
    {"html", "Stránka HTML"},
    {"pdf", "Dokument PDF"},
    {"rtf", "Dokument RTF"},
    {"doc", "Dokument Word"},
    {"docx", "Dokument Word"},
    {"xls", "Sešit Excel"},
    {"xlsx", "Sešit Excel"},
    {"odt", "Textový dokument OpenDocument"},
    {"ods", "Tabulka OpenDocument"},
    {"reg", "Soubor registru"},
    {"exe", "Program"},
    {"dll", "Knihovna"},
    {"bat", "Dávkový soubor"},
    {"cmd", "Dávkový soubor"},
    {"ps1", "Skript PowerShell"},
    {"sh", "Skript shellu"},
    {"msi", "Instalační balíček"},
    {"bmp", "Obrázek BMP"},
    {"jpg", "Obrázek JPEG"},
    {"jpeg", "Obrázek JPEG"},
    {"png", "Obrázek PNG"},
    {"gif", "Obrázek GIF"},
    {"tif", "Obrázek TIFF"},
    {"ico", "Ikona"},
    {"svg", "Vektorový obrázek SVG"},
    {"wav", "Zvuk WAV"},
    {"mp3", "Zvuk MP3"},
    {"eml", "E-mailová zpráva"},
    {"p12", "Certifikát s klíčem PKCS#12"},
    {"pfx", "Certifikát s klíčem PFX"},
    {"cer", "Certifikát"},
    {"pem", "Certifikát PEM"},
    {"key", "Soubor klíče"},
    {"bak", "Záložní kopie"},
    {"tmp", "Dočasný soubor"},
    {"dat", "Datový soubor"},
    {"lic", "Licenční soubor"},
};

// Cuts the list at semicolons and strips blanks and leading points and asterisks: "*.7z; .zip;;"
// gives "7z" and "zip". Letter case, order and duplicates are kept. An item of only such
// characters, like "*.*", ends up empty and is dropped.
std::vector<std::string> SplitExtensions(const std::string& extensions) {
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= because after a trailing semicolon `start` equals the size; substr accepts
    // that position and gives an empty item. An empty list takes the same way once and adds
    // nothing.
    while (start <= extensions.size()) {
        size_t semi = extensions.find(';', start);
        std::string ext = Trim(extensions.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        while (!ext.empty() && (ext[0] == '.' || ext[0] == '*')) ext.erase(0, 1);
        if (!ext.empty()) out.push_back(ext);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

}  // namespace

// Searches from the top and stops at the first match, so if an extension were listed twice the
// earlier row would win.
std::string FileTypeDescription(const std::string& ext) {
    for (const FileType& t : kFileTypes)
        if (SameText(ext, t.ext)) return t.description;
    return "";
}

size_t KnownFileTypeCount() { return sizeof(kFileTypes) / sizeof(kFileTypes[0]); }

// The entries follow the order of the list. "fbk" gives one entry with "*.fbk"; "7z;zip" gives
// three, the first carrying "*.7z;*.zip". An empty list gives no entries.
std::vector<TFileFilterEntry> BuildFileFilter(const std::string& extensions) {
    std::vector<TFileFilterEntry> entries;
    std::string all;
    for (const std::string& ext : SplitExtensions(extensions)) {
        std::string pattern = "*." + ext;
        std::string description = FileTypeDescription(ext);
        if (description.empty()) description = "Soubor";
        entries.push_back({description, pattern});
        if (!all.empty()) all += ";";
        all += pattern;
    }
    // The combined entry goes in after the loop, when `all` is complete; for a single extension it
    // would only repeat that entry's pattern.
    if (entries.size() > 1) entries.insert(entries.begin(), {"Všechny podporované formáty", all});
    return entries;
}

// Returns the extension without its point and in the case the list used: ".ZIP;7z" gives "ZIP".
std::string DefaultExtension(const std::string& extensions) {
    auto list = SplitExtensions(extensions);
    return list.empty() ? "" : list.front();
}

}  // namespace tresorio
