// The filter of the file choosers, built from a list of extensions.
#pragma once
#include <string>
#include <vector>

namespace tresorio {

// One entry of a chooser's filter: the text the operator sees, exactly
// ("Komprinovaná data 7zip"), and the patterns it stands for.
struct TFileFilterEntry {
    std::string description;  // "Záloha databáze Firebird"
    std::string patterns;     // "*.fbk", several separated by ";"
};

// The Czech description of a known extension (without the point, any case), "" when unknown.
std::string FileTypeDescription(const std::string& ext);
// How many file types the table knows.
size_t KnownFileTypeCount();

// "fbk" or "7z;zip": one entry per known extension, "Všechny podporované
// formáty" with all of them first when there are several, and "Soubor" with
// "*." + the extension for one the table does not know.
std::vector<TFileFilterEntry> BuildFileFilter(const std::string& extensions);
// The first extension of the list ("" for none): the chooser's default extension.
std::string DefaultExtension(const std::string& extensions);

}  // namespace tresorio
