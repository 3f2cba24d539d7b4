// A few small hostile files imported through PdPlug_Import with the stand-in
// core, for valgrind's memcheck: no invalid access, no uninitialised value
// used, and nothing of the imports left allocated at exit. Exits with 1 when
// an import does not give what it must (valgrind adds its own exit code).

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/text16.h"
#include "plugin/pdplug.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_check.h"
#include "tests/hostile/standin_core_name.h"
#include "tests/support/check_report.h"
#include "xml/node_heap.h"

namespace {

namespace fs = std::filesystem;

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main() {
  const std::string core = standin_core::NameWithinLimit(PDGPX_HOSTILE_CORE);
  const std::u16string coreName = platform::Utf8ToUtf16(core);
  platform::ModuleHandle module = platform::OpenLibrary(coreName.c_str());
  hostile::CoreReadback readback{};
  if (module == nullptr ||
      !readback.Bind([module](const char* name) { return platform::LookupSymbol(module, name); })) {
    std::printf("FAILED: the stand-in core %s could not be loaded\n", core.c_str());
    return 1;
  }
  auto createDrawing =
      reinterpret_cast<void* (*)()>(platform::LookupSymbol(module, "pdCreateDrawing"));
  auto deleteDrawing =
      reinterpret_cast<std::int32_t (*)(void*)>(platform::LookupSymbol(module, "pdDeleteDrawing"));
  PdPlug_SetCoreDLL(coreName.c_str());

  const fs::path folder =
      fs::temp_directory_path() / ("pdgpx-valgrind-" + std::to_string(getpid()));
  fs::create_directories(folder);

  struct Item {
    std::string name;
    std::string bytes;
    hostile::Expectation expected;
  };
  std::vector<Item> items;
  for (const char* name : {"attr-text-slash-pair-under-limit", "nul-in-markup", "utf16-with-bom"}) {
    const hostile::Case* c = hostile::FindCase(name);
    hostile::StringSink sink;
    c->generate(sink);
    items.push_back(Item{name, sink.bytes, c->expect()});
  }
  // Cut inside the document element: refused after a tree was begun.
  const std::string small = hostile::SmallGpx();
  const std::size_t cut = small.find("<trkpt");
  items.push_back(Item{"prefix", small.substr(0, cut), hostile::PrefixExpectation(cut)});
  items.push_back(Item{"whole", small, hostile::PrefixExpectation(small.size())});

  test_support::TestReport report;
  for (const Item& item : items) {
    const fs::path path = folder / (item.name + ".gpx");
    if (!report.Check(WriteFile(path, item.bytes), item.name + ": fixture written")) continue;
    const std::u16string fileName = platform::Utf8ToUtf16(path.string());
    void* drawing = createDrawing();
    const int descriptors = hostile::OpenDescriptors();
    const std::int32_t result = PdPlug_Import(0, drawing, fileName.c_str(), 0, 0);
    report.Check(hostile::OpenDescriptors() == descriptors, item.name + ": no file left open");
    // The pool's chunks are mapped directly, out of valgrind's sight.
    report.Check(xml::heap::PoolBytes() == 0, item.name + ": the tree's pool kept no chunk");
    report.CheckNoProblem(hostile::CheckImport(item.expected, result, readback, drawing, fileName),
                          item.name);
    deleteDrawing(drawing);
    fs::remove(path);
  }
  fs::remove_all(folder);
  platform::CloseLibrary(module);
  std::printf("%zu imports\n", items.size());
  return report.Finish();
}
