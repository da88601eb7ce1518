// The dirty spans and the erase dispatch source. The erase routines themselves are written
// and proven through the library's door, which holds the instruction forms and the simulator.

#include "build/erase.h"

std::vector<dirty_span> dirty_spans(const number_picture& image) {
  std::vector<dirty_span> spans;
  // Two pixels share a byte, so an odd width rounds up: 5 pixels take 3 bytes, the last holding
  // one pixel.
  const int bytes = (image.width + 1) / 2;
  for (int line = 0; line < image.height; ++line) {
    const auto drawn = [&](int byte) {
      // The width check keeps a half-filled last byte from testing the next line's first pixel, or
      // reading past the picture on the last line.
      for (int x = 2 * byte; x < 2 * byte + 2 && x < image.width; ++x) {
        if (image.pixels[size_t(line) * size_t(image.width) + size_t(x)] != BACKGROUND_NUMBER) {
          return true;
        }
      }
      return false;
    };
    for (int byte = 0; byte < bytes; ++byte) {
      if (!drawn(byte)) continue;
      int last = byte;
      while (last + 1 < bytes && drawn(last + 1)) ++last;
      // Both ends are inclusive: with pixels 0, 1 and 5 of a 6-pixel line drawn, the spans are
      // bytes 0 to 0 and 2 to 2.
      spans.push_back({line, byte, last});
      byte = last;
    }
  }
  return spans;
}

std::string erase_source_name(const build_record& record) { return record.name + "EraseSrc.txt"; }

std::string erase_source_text(const build_record& record, const std::string& bank_source) {
  const std::string erase = "Erase" + record.name;
  const std::string bank_label = "Draw" + record.name + "Erase";
  std::string text = bank_source;
  // Only a label at the very start is renamed, DrawHeroErase to EraseHero for the name Hero; later
  // occurrences stay.
  if (text.starts_with(bank_label)) text.replace(0, bank_label.size(), erase);
  const std::string rule = "*------------------------------------------------";
  for (const std::string& line : std::initializer_list<std::string>{
           "* " + erase + "L, written by tavik-build: the long entry of " + erase + ".",
           "* JSL here from any bank with any data bank, A = form number, Y = screen",
           "* address, 16-bit registers; it returns by RTL with the caller's data bank.",
           erase + "L\tPHB\t\t; the caller's data bank",
           std::string("\tPHK"),
           "\tPLB\t\t; " + erase + " reads its tables through the data bank",
           "\tJSR\t" + erase,
           std::string("\tPLB\t\t; the caller's data bank again"),
           std::string("\tRTL"),
           rule,
       }) {
    // Lines are appended directly, so the bank source must end with a line break or the first
    // joins its last line.
    text += line + "\n";
  }
  return text;
}
