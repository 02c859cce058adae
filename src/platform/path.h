// The one set of path helpers: the delimiter, absolute or not, the folder and
// name parts, normalising and resolving relative names. Paths are native; texts
// that name paths with "\" (masks such as ".\log\*.*") are accepted with either
// delimiter and turned native by ToNativePath before they reach the file system.
#pragma once
#include <string>
#include <string_view>

namespace tresorio {

// The native delimiter ("\\" on Windows, which takes "/" as well).
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// The file name of a program called `base` ("gbak"; "gbak.exe" on Windows).
#ifdef _WIN32
inline std::string ExecutableFileName(const std::string& base) { return base + ".exe"; }
#else
inline std::string ExecutableFileName(const std::string& base) { return base; }
#endif

// "/" or "\": either delimits a path written in a text.
inline bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

// Every "\" and "/" as the native delimiter: for a text that names a path
// (a mask, a setting, a path in a configuration file), where either counts.
std::string ToNativePath(std::string path);
// A name as the file system takes it: on Windows "/" as "\"; on POSIX as it
// is, since a name a folder listing or an archive gave may hold a "\" as a
// letter and is never split there.
std::string NativeFileName(std::string path);
// A relative name with "/" between its parts (an archive's item name) with
// the native delimiter instead; a "\" stays, as a POSIX name may hold one.
std::string SlashesToNative(std::string rel);

// A path that does not depend on the current folder (on POSIX: it starts with
// a delimiter, "\" counting as "/"; on Windows also "C:\" and "\\server\share").
bool IsAbsolutePath(std::string_view path);
// The length of the root of an absolute path ("/", "C:\", "\\server\share\"),
// 0 for a relative one.
size_t PathRootLength(std::string_view path);
// `dir` and `name` joined by one native delimiter ("" + name = name).
std::string JoinPath(const std::string& dir, const std::string& name);

// "dir/sub/a.txt" -> "dir/sub/" (with its delimiter); "" when there is none.
// Only a delimiter of the system splits (on Windows both "\\" and "/").
std::string FolderOfPath(const std::string& path);
// "dir/sub/a.txt" -> "a.txt"; the whole text when there is no delimiter.
std::string NameOfPath(const std::string& path);

// `dir` with one trailing delimiter ("" stays "").
std::string IncludeTrailingDelimiter(const std::string& dir);
// Delimiters made native; a name made of "." and ".." steps normalised; keeps
// a trailing delimiter.
std::string NormalizePath(const std::string& path);
// Relative names against `baseDir`: an absolute name stays, any other name
// ("..", "sub", "./x", "" = ".") is taken inside the base; the result is
// normalised. The Dir form ends with a delimiter. On Windows the base also
// stands for the current folder where Windows resolves against one: "\dir"
// lies on the base's drive, "Z:dir" in the base when that lies on Z:, else in
// Z:'s current folder.
std::string ResolveRelativeFile(const std::string& name, const std::string& baseDir);
std::string ResolveRelativeDir(const std::string& name, const std::string& baseDir);

#ifdef _WIN32
// The folder Windows keeps current on `drive` ("Z:\" when it keeps none),
// with a trailing delimiter.
std::string DriveCurrentFolder(char drive);
#endif

}  // namespace tresorio
