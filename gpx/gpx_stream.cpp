#include "gpx/gpx_stream.h"

#include "gpx/drawing_record.h"
#include "gpx/gpx_walker.h"
#include "platform/text_file.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"
#include "xml/xml_reader.h"

namespace gpx {

namespace {

// What the walk reads of an element besides its name.
enum class Needs { kNothing, kOwnText, kAttributes };

// ele, name and time read their own text at entry; trkpt (at entry) and wpt
// (at exit) read their attributes. No other element's text or attributes are
// ever read.
Needs NeedsOf(const CXmlElement& element) {
  const char16_t* name = element.name;
  switch (name[0]) {
    case u'e':
      return element.IsName(u"ele") ? Needs::kOwnText : Needs::kNothing;
    case u'n':
      return element.IsName(u"name") ? Needs::kOwnText : Needs::kNothing;
    case u't':
      if (element.IsName(u"time")) return Needs::kOwnText;
      return element.IsName(u"trkpt") ? Needs::kAttributes : Needs::kNothing;
    case u'w':
      return element.IsName(u"wpt") ? Needs::kAttributes : Needs::kNothing;
    default:
      return Needs::kNothing;
  }
}

// What the reader builds for the walk as it reads. The open elements stand in
// a chain under the parser's root list, each the only child of the one
// before: an element is freed at its end, so its earlier siblings are gone.
class StreamBuilder {
 public:
  StreamBuilder(CXmlParser& parser, DrawingRecord& record) noexcept
      : root_(parser.rootList), list_(parser.rootList), record_(record) {}

  bool NeedsWholeTree() const noexcept { return needsWholeTree_; }

  bool HasCurrent() const noexcept { return current_ != nullptr; }
  bool CurrentIs(const char16_t* name) const noexcept { return current_->IsName(name); }
  // Only a held element's text is ever read.
  bool KeepsText() const noexcept { return held_ != nullptr; }

  bool Open(const char16_t* name, bool attrTextFollows) noexcept {
    if (current_ != nullptr) {
      EnterPending();  // the parent is entered before its first child
      list_ = current_->GetChildren();
      if (list_ == nullptr) return false;
    }
    CXmlElement* element = list_->AddElement(name);
    if (element == nullptr) return false;
    current_ = element;
    if (held_ != nullptr) return true;  // part of a held subtree, walked with it
    if (NeedsOf(*element) == Needs::kOwnText) {
      held_ = element;
    } else if (attrTextFollows) {
      pending_ = element;  // entered once its attributes are there
    } else {
      GpxEnterElement(*element);
    }
    return true;
  }

  bool EndStartTag(CXmlParser& parser) noexcept {
    // Attributes nobody reads are not even taken apart.
    if (NeedsOf(*current_) != Needs::kAttributes) {
      EnterPending();
      return true;
    }
    const bool entered = held_ == nullptr && current_ != pending_;
    const CZoObject* lastBefore = current_->attrs.tail;
    if (!current_->ReadAttrsChecked(parser)) return false;
    if (entered && current_->attrs.tail != lastBefore && current_->IsName(u"trkpt")) {
      // Attributes of a track point already entered: its coordinates were
      // read without them.
      needsWholeTree_ = true;
      return false;
    }
    EnterPending();
    return true;
  }

  bool Close() noexcept {
    CXmlElement* element = current_;
    CXmlElemList* holder = list_;
    current_ = holder->owner;
    list_ = current_ != nullptr ? current_->parentList : root_;
    const bool topLevel = holder == root_;
    if (held_ != nullptr) {
      if (element != held_) return true;  // still inside the held subtree
      held_ = nullptr;
      WalkGpxSubtree(element);
    } else {
      EnterPending();
      GpxLeaveElement(*element);
    }
    if (topLevel) EndGpxTopLevelWalk();
    holder->items.RemoveAll();  // the element, with what it held
    return !record_.failed();
  }

  bool AppendText(const unsigned char* begin, const unsigned char* end) noexcept {
    return current_->AppendText(begin, end) != CXmlElement::Append::kNoMemory;
  }
  bool AppendChar(char16_t ch) noexcept {
    return current_->AppendChar(ch) != CXmlElement::Append::kNoMemory;
  }
  bool AppendCdataChar(char16_t ch) noexcept {
    return current_->AppendCdataChar(ch) != CXmlElement::Append::kNoMemory;
  }

 private:
  void EnterPending() noexcept {
    if (pending_ == nullptr) return;
    CXmlElement* element = pending_;
    pending_ = nullptr;
    GpxEnterElement(*element);
  }

  CXmlElemList* const root_;
  CXmlElement* current_ = nullptr;  // innermost open element
  CXmlElemList* list_;              // the list that holds current_, or the root list
  CXmlElement* held_ = nullptr;     // root of the subtree being held, or null
  CXmlElement* pending_ = nullptr;  // the current element, when its entry waits for its attributes
  DrawingRecord& record_;
  bool needsWholeTree_ = false;
};

// The walk's entities go into the record for as long as the read lasts.
class RecordingScope {
 public:
  explicit RecordingScope(DrawingRecord& record) noexcept { SetGpxRecord(&record); }
  ~RecordingScope() { SetGpxRecord(nullptr); }
  RecordingScope(const RecordingScope&) = delete;
  RecordingScope& operator=(const RecordingScope&) = delete;
};

}  // namespace

StreamRead StreamGpx(CXmlParser& parser, platform::TextModeFile& input, DrawingRecord& record) noexcept {
  if (!parser.IsReady()) return StreamRead::kRefused;
  const GpxState before = gpxState;
  ResetGpxState();
  bool read = false;
  bool needsWholeTree = false;
  {
    RecordingScope recording(record);
    StreamBuilder builder(parser, record);
    xml_reader::Reader<StreamBuilder> reader(parser, input, builder);
    read = reader.Run() && !record.failed();
    needsWholeTree = builder.NeedsWholeTree();
  }
  if (read) return StreamRead::kRead;
  // A file that was not read leaves everything as it was.
  ResetGpxState();  // frees a segment buffer left open by the cut
  gpxState = before;
  record.Clear();
  return needsWholeTree ? StreamRead::kNeedsWholeTree : StreamRead::kRefused;
}

}  // namespace gpx
