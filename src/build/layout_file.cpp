// The layout readers. Every value of a JSON description is checked for its type and range
// before it is used, so that any text gives frames or a reason, never an exception; the
// parser runs without exceptions and only after the nesting was measured.

#include "build/layout_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>

#include "build/options.h"

namespace {

using json = nlohmann::json;

// Largest layout file read: a description of 65,536 frames is far smaller.
constexpr std::streamoff MAX_LAYOUT_BYTES = 64L << 20;

// The deepest nesting of brackets outside strings, to refuse a text that would take the
// parser's stacks deeper than a description ever goes.
int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    // Brackets inside a string are text, not nesting. A character after a backslash is skipped, so
    // an escaped quote does not end the string: "a\"[" counts no bracket.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // The depth rises before it is compared, so {"frames":[{ measures 3. Brackets are not
      // matched by kind here: a text that closes the wrong one is left for the parser to refuse.
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

// A whole number field of `object` in 0..MAX_LAYOUT_COORDINATE, or the reason there is none.
outcome<int> number_field(const json& object, const char* key, const std::string& where) {
  const std::string field = where + " " + key;
  auto found = object.find(key);
  if (found == object.end()) return fail(field + " is missing");
  // The parser stores a whole number without a sign as unsigned and one with a minus as signed;
  // 3.0 or 1e2 becomes a float and ends at the last reason. The limit is compared in 64 bits,
  // before the cast to int could cut the value.
  if (found->is_number_unsigned()) {
    const uint64_t value = found->get<uint64_t>();
    if (value > uint64_t(MAX_LAYOUT_COORDINATE)) {
      return fail(field + " is " + std::to_string(value) + ", more than " +
                  std::to_string(MAX_LAYOUT_COORDINATE));
    }
    return int(value);
  }
  // The parser's integer test is also true for unsigned values, so it tells a negative number only
  // because those have returned above.
  if (found->is_number_integer()) return fail(field + " is negative");
  return fail(field + " is not a whole number");
}

// The object under `key`, or the reason it is missing or no object.
outcome<const json*> object_field(const json& object, const char* key, const std::string& where) {
  auto found = object.find(key);
  if (found == object.end()) return fail(where + " has no \"" + key + "\"");
  if (!found->is_object()) return fail(where + " \"" + key + "\" is not an object");
  // The pointer leads into the parsed document, so it may be used only while that document lives
  // and stays unchanged.
  return &*found;
}

// A frame's name made a label: its file name without the extension, as tools name frames
// after the file they came from ("hero 0.aseprite" is hero_0).
std::string frame_label(std::string name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // Only a dot inside the last path part, and not at its start, begins an extension:
  // "walk/hero.1.png" becomes "walk/hero.1", while "a.b/hero" and "walk/.hero" stay whole.
  if (dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1)) {
    name.erase(dot);
  }
  return label_from(name);
}

// Reads one entry into a frame in three steps: the rectangle, which is required, then the optional
// offset and the optional source size. Each step leaves values that are right if the next one is
// absent. `where` opens every reason, so that the user can find the entry.
outcome<layout_frame> read_json_frame(const json& entry, const std::string& where) {
  if (!entry.is_object()) return fail(where + " is not an object");
  layout_frame frame;
  outcome<const json*> rect = object_field(entry, "frame", where);
  if (!rect) return fail(rect.error());
  const std::string place = where + " frame";
  // Each key is paired with the member it fills, so the four numbers share one check and the first
  // bad one ends the reading.
  for (auto [key, target] :
       {std::pair{"x", &frame.rect.x}, std::pair{"y", &frame.rect.y},
        std::pair{"w", &frame.rect.width}, std::pair{"h", &frame.rect.height}}) {
    outcome<int> value = number_field(**rect, key, place);
    if (!value) return fail(value.error());
    *target = *value;
  }
  if (frame.rect.width == 0 || frame.rect.height == 0) return fail(where + " has no pixel");
  // The field may be absent, which means not rotated. A rotated frame is refused because
  // layout_frame has nowhere to record a turn, and its pixels would be cut lying on their side.
  if (auto rotated = entry.find("rotated"); rotated != entry.end()) {
    if (!rotated->is_boolean()) return fail(where + " rotated is neither true nor false");
    if (*rotated == true)
      return fail(where + " is rotated; export the sheet without rotating frames");
  }
  // Without trimming data the source frame is the rectangle itself, at offset 0.
  frame.frame_width = frame.rect.width;
  frame.frame_height = frame.rect.height;
  if (entry.contains("spriteSourceSize")) {
    outcome<const json*> source = object_field(entry, "spriteSourceSize", where);
    if (!source) return fail(source.error());
    outcome<int> x = number_field(**source, "x", where + " spriteSourceSize");
    if (!x) return fail(x.error());
    outcome<int> y = number_field(**source, "y", where + " spriteSourceSize");
    if (!y) return fail(y.error());
    frame.offset_x = *x;
    frame.offset_y = *y;
    // Until a sourceSize says more, the source frame reaches just to the far edge of the picture:
    // offset 3 and width 10 give 13. Both terms are at most MAX_LAYOUT_COORDINATE, so the sum fits
    // an int.
    frame.frame_width = *x + frame.rect.width;
    frame.frame_height = *y + frame.rect.height;
  }
  if (entry.contains("sourceSize")) {
    outcome<const json*> size = object_field(entry, "sourceSize", where);
    if (!size) return fail(size.error());
    outcome<int> w = number_field(**size, "w", where + " sourceSize");
    if (!w) return fail(w.error());
    outcome<int> h = number_field(**size, "h", where + " sourceSize");
    if (!h) return fail(h.error());
    // The sizes compared already include the offset: a picture 10 wide at offset 3 needs a source
    // at least 13 wide. This keeps offset plus size within the frame for whoever places the sprite
    // later.
    if (*w < frame.frame_width || *h < frame.frame_height) {
      return fail(where + " lies outside its sourceSize " + std::to_string(*w) + "x" +
                  std::to_string(*h));
    }
    frame.frame_width = *w;
    frame.frame_height = *h;
  }
  return frame;
}

// Names the frames of each tag TAG_0, TAG_1, ... When tags overlap, as in one sheet exported
// from several files, whose tags count each file's frames from 0, no tag names a frame: the
// frames keep their file names, which such exports make from the tags, and the note says so.
outcome<void> name_tagged_frames(const json& meta, sheet_layout& layout) {
  auto tags = meta.find("frameTags");
  // Tags are optional: without them the frames keep the names their entries gave.
  if (tags == meta.end()) return {};
  if (!tags->is_array()) return fail("meta frameTags is not an array");
  std::vector<layout_frame>& frames = layout.frames;
  // The tag names are gathered here, one place per frame, and reach the layout only after every
  // tag was read. An overlap found at the last tag can so drop them all without having touched a
  // frame.
  std::vector<std::string> names(frames.size());
  bool overlap = false;
  for (size_t n = 0; n < tags->size(); ++n) {
    const json& tag = (*tags)[n];
    const std::string where = "frame tag " + std::to_string(n);
    if (!tag.is_object()) return fail(where + " is not an object");
    auto name = tag.find("name");
    if (name == tag.end() || !name->is_string()) return fail(where + " has no name");
    outcome<int> from = number_field(tag, "from", where);
    if (!from) return fail(from.error());
    outcome<int> to = number_field(tag, "to", where);
    if (!to) return fail(to.error());
    // Both ends belong to the tag, so `to` must be below the frame count; a tag of one frame has
    // `from` equal to `to`. The loop below indexes `names` on the strength of this check.
    if (*from > *to || size_t(*to) >= frames.size()) {
      return fail(where + " (" + name->get<std::string>() + ") runs from frame " +
                  std::to_string(*from) + " to " + std::to_string(*to) + " of " +
                  std::to_string(frames.size()));
    }
    const std::string label = label_from(name->get<std::string>());
    for (int frame = *from; frame <= *to; ++frame) {
      // A stored name holds at least "_" and a digit, so an empty place means that no earlier tag
      // covered this frame.
      overlap = overlap || !names[size_t(frame)].empty();
      // The count starts anew with each tag: a tag from 4 to 6 gives the numbers 0, 1 and 2.
      names[size_t(frame)] = label + "_" + std::to_string(frame - *from);
    }
  }
  if (overlap) {
    layout.note = "its frame tags overlap (tags of several files?): the frames keep their names";
    return {};
  }
  for (size_t frame = 0; frame < frames.size(); ++frame) {
    // A frame outside every tag keeps the name it came with.
    if (!names[frame].empty()) frames[frame].name = std::move(names[frame]);
  }
  return {};
}

// The keys of the document's "frames" object in the file's order, each once: a hash of
// frames lists them in the order of the animation, which the parsed object forgets. A reader
// of the parser's events, which builds nothing.
struct frame_key_order : nlohmann::json_sax<json> {
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  std::string top_key;
  int depth = 0;
  bool key(string_t& text) override {
    // Depth 1 is the document's own object and depth 2 whatever lies directly under one of its
    // keys. When "frames" is an array its entries' keys come at depth 3, so nothing is gathered
    // and the array's own order serves.
    if (depth == 1) {
      top_key = text;
    } else if (depth == 2 && top_key == "frames" && seen.insert(text).second) {
      keys.push_back(text);
    }
    return true;
  }
  // Arrays count as levels as objects do, or keys of objects within arrays would pass for frame
  // names. Returning true tells the parser to go on.
  bool start_object(std::size_t) override { return ++depth, true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return ++depth, true; }
  bool end_array() override { return --depth, true; }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    // False ends the pass; the keys are read only from a text that the first parse accepted.
    return false;
  }
};

// Turns a JSON text into a layout: measure, parse, find the list of frames, read each one, then
// let the tags rename them. The tags come last because they refer to frames by position.
outcome<sheet_layout> parse_json_layout(std::string_view text) {
  if (nesting_depth(text) > MAX_LAYOUT_DEPTH) {
    return fail("its JSON nests deeper than " + std::to_string(MAX_LAYOUT_DEPTH) + " levels");
  }
  // With exceptions turned off a bad text gives a discarded value, which has to be tested before
  // anything else is asked of the document.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) return fail("it is not valid JSON");
  frame_key_order order;
  // A second pass over the same text, strict and without comments as the first, only to learn the
  // order of the keys.
  json::sax_parse(text, &order, json::input_format_t::json, true, false);
  // A document that is itself an array is taken as the list of frames; an object must hold it
  // under "frames".
  const json* listed = &document;
  if (document.is_object()) {
    auto frames = document.find("frames");
    if (frames == document.end()) return fail("it has no \"frames\"");
    listed = &*frames;
  }
  if (!listed->is_array() && !listed->is_object()) {
    return fail("its \"frames\" is neither an array nor an object");
  }
  // Checked before any entry is read, so an overlong list costs no more than its parsing.
  if (listed->size() > MAX_LAYOUT_FRAMES) {
    return fail("it lists more than " + std::to_string(MAX_LAYOUT_FRAMES) + " frames");
  }
  // Each frame's entry with the name it brings: its key, or its filename.
  std::vector<std::pair<std::string, const json*>> entries;
  if (listed->is_object()) {
    for (const std::string& key : order.keys) {
      // The order comes from the second pass and the value from the parsed object. A key written
      // twice therefore gives one frame, at the place of its first appearance.
      if (auto found = listed->find(key); found != listed->end())
        entries.emplace_back(key, &*found);
    }
  } else {
    for (const json& entry : *listed) {
      auto name = entry.is_object() ? entry.find("filename") : entry.end();
      const bool named = entry.is_object() && name != entry.end() && name->is_string();
      // Only pointers are kept, into `document`, which is constant and outlives them. An entry
      // that is no object goes in without a name and is refused by read_json_frame.
      entries.emplace_back(named ? name->get<std::string>() : "", &entry);
    }
  }
  sheet_layout layout;
  std::vector<layout_frame>& frames = layout.frames;
  for (const auto& [name, entry] : entries) {
    // The frames read so far give the number of this one, counted from 0 as the tags count them.
    outcome<layout_frame> frame = read_json_frame(*entry, "frame " + std::to_string(frames.size()));
    if (!frame) return fail(frame.error());
    if (!name.empty()) frame->name = frame_label(name);
    frames.push_back(std::move(*frame));
  }
  if (document.is_object()) {
    if (auto meta = document.find("meta"); meta != document.end() && meta->is_object()) {
      if (outcome<void> named = name_tagged_frames(*meta, layout); !named) {
        return fail(named.error());
      }
    }
  }
  if (frames.empty()) return fail("it lists no frame");
  return layout;
}

// Reads one coordinate, or gives nothing for a word that is not wholly a number in range.
std::optional<int> layout_number(std::string_view word) {
  // Digits only: the C++ reader would take "-0" for 0.
  if (word.empty() || word.front() < '0' || word.front() > '9') return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The reader stops at the first character that is no digit, so "12px" gives 12 with `end` short
  // of the word's end and is refused. A number too large for an int comes back as an error, not as
  // a wrapped value.
  if (error != std::errc() || end != word.data() + word.size() || value < 0 ||
      value > MAX_LAYOUT_COORDINATE) {
    return std::nullopt;
  }
  return value;
}

// Splits a line at blanks. It stops at six words: one more than a frame line has is enough to show
// that there are too many. "\r" counts as a blank, so that a Windows line end does not stick to
// the last number.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (words.size() < 6) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t\r", at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Reads the text line by line by cutting it from the front. Empty lines and comments are skipped
// but still counted, so the number in a reason is the one an editor shows.
outcome<sheet_layout> parse_text_layout(std::string_view text) {
  sheet_layout layout;
  std::vector<layout_frame>& frames = layout.frames;
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    // The last line may lack its newline: the search then gives npos and the text's size takes its
    // place, here and in the removal below.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // The comment goes before the split, so a "#" ends the line even inside a word and a name
    // cannot hold one.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = words_of(line);
    if (words.empty()) continue;
    const std::string where = "line " + std::to_string(line_number);
    if (words.size() != 5) return fail(where + ": not NAME X Y W H");
    layout_frame frame;
    // The name is taken as written; unlike a JSON name it is not passed through frame_label.
    frame.name = std::string(words[0]);
    int* targets[] = {&frame.rect.x, &frame.rect.y, &frame.rect.width, &frame.rect.height};
    for (size_t n = 0; n < 4; ++n) {
      std::optional<int> value = layout_number(words[n + 1]);
      if (!value) {
        return fail(where + ": '" + std::string(words[n + 1]) + "' is no number from 0 to " +
                    std::to_string(MAX_LAYOUT_COORDINATE));
      }
      *targets[n] = *value;
    }
    if (frame.rect.width == 0 || frame.rect.height == 0) return fail(where + ": no pixel");
    frame.frame_width = frame.rect.width;
    frame.frame_height = frame.rect.height;
    // Tested before adding, so exactly MAX_LAYOUT_FRAMES frames are still accepted.
    if (frames.size() == MAX_LAYOUT_FRAMES) {
      return fail("it lists more than " + std::to_string(MAX_LAYOUT_FRAMES) + " frames");
    }
    frames.push_back(std::move(frame));
  }
  if (frames.empty()) return fail("it lists no frame");
  return layout;
}

}  // namespace

// A UTF-8 byte order mark is dropped first: it would hide the opening bracket from the test below,
// or stick to the first name. A text of blanks alone goes to the line reader, which answers that
// it lists no frame.
outcome<sheet_layout> parse_layout(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) {
    return parse_json_layout(text);
  }
  return parse_text_layout(text);
}

outcome<sheet_layout> read_layout_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return fail("cannot read the layout file '" + path + "'");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // The size is asked before reading, so an oversized file is refused without being brought into
  // memory.
  if (size > MAX_LAYOUT_BYTES) {
    return fail("the layout file '" + path + "' is larger than " +
                std::to_string(MAX_LAYOUT_BYTES >> 20) + " MB");
  }
  in.seekg(0);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read the layout file '" + path + "'");
  outcome<sheet_layout> layout = parse_layout(text);
  if (!layout) return fail("the layout file '" + path + "': " + layout.error());
  return layout;
}
