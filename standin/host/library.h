// Loading the plug-in and the core library, the way the CAD application does:
// by file name, with the Windows loader or dlopen, and reading what the
// loader knows about them.
#pragma once

#include <string>

namespace host {

class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads the library; false with error() set when it cannot be loaded.
  bool Open(const std::u16string& path);
  bool IsOpen() const { return handle_ != nullptr; }

  // The named export, typed as `Function`, or null.
  template <typename Function>
  Function Find(const char* name) const {
    return reinterpret_cast<Function>(Address(name));
  }
  void* Address(const char* name) const;

  // Why Open failed, as the loader says it.
  const std::string& error() const { return error_; }
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The name under which Open asks the loader for `path`: as it stands, except
// that elsewhere than on Windows a bare file name is made "./name", since
// dlopen would search the library path for it.
std::u16string LoaderPath(const std::u16string& path);

// The folder of this program, with a trailing separator.
std::u16string ProgramDirectory();

// Where the host looks for a library of `name` that it uses by default:
// beside this program, as in a build and on Windows; elsewhere, if it is not
// there, in ../lib from it, where an install puts it.
std::u16string DefaultLibraryPath(const std::u16string& name);

// Windows: string `id` of the library's string table, or "" (LoadStringW).
// Elsewhere shared libraries carry no resources: always "".
std::u16string ResourceString(const Library& library, unsigned id);

// Windows: makes the library's calls of MessageBoxA print "caption: text" to
// standard error instead of opening a window, by replacing the entry in its
// import table; true if the entry was found. Elsewhere: nothing to do, the
// plug-in prints such messages itself; true.
bool RedirectMessageBoxes(const Library& library);

}  // namespace host
