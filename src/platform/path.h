// The one set of path helpers: the delimiter, absolute or not, the folder and
// name parts, normalising and resolving relative names. Paths are native; texts
// that name paths with "\" (masks such as ".\log\*.*") are accepted with either
// delimiter and turned native by ToNativePath before they reach the file system.
#pragma once
#include <string>
#include <string_view>

namespace tresorio {

// The native delimiter.
inline constexpr char kPathDelimiter = '/';

// "/" or "\": either delimits a path written in a text.
inline bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

// Every "\" and "/" as the native delimiter.
std::string ToNativePath(std::string path);

// A path that does not depend on the current folder (on POSIX: it starts with
// a delimiter, "\" counting as "/").
bool IsAbsolutePath(std::string_view path);

// "dir/sub/a.txt" -> "dir/sub/" (with its delimiter); "" when there is none.
// Only the native delimiter splits.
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
// normalised. The Dir form ends with a delimiter.
std::string ResolveRelativeFile(const std::string& name, const std::string& baseDir);
std::string ResolveRelativeDir(const std::string& name, const std::string& baseDir);

}  // namespace tresorio
