#pragma once
// The text of a compiled routine's code file as CODE writes it, for tests that
// compare code files or run them: the frame that every routine shares, with
// the lines that differ from sprite to sprite given.

#include <string>

namespace tavik_test {

/// A routine's code file: the labelled first line with its `summary` comment, the entry that
/// moves the stack onto the screen, the `preload` lines, the `body` between the two "*--"
/// separators, and the exit that puts everything back.
inline std::string routine_text(const std::string& label, const std::string& summary,
                                const std::string& preload, const std::string& body) {
  return label + "\tCLC\t\t; " + summary +
         "\n"
         "\tSEI\t\t; Disable Interrupts\n"
         "\tPHD\t\t; Backup Direct Page\n"
         "\tTSC\t\t; Backup Stack\n"
         "\tSTA\tStackAddress\n"
         "\tLDAL\t$E1C068\t; Direct Page and Stack in Bank 01/\n"
         "\tORA\t#$0030\n"
         "\tSTAL\t$E1C068\n"
         "\tTYA\t\t; Y = Sprite Target Screen Address (upper left corner)\n"
         "\tTCS\t\t; New Stack address\n" +
         preload + "*--\t\t\n" + body +
         "*--\t\t\n"
         "\tLDAL\t$E1C068\t; Direct Page and Stack in Bank 00/\n"
         "\tAND\t#$FFCF\n"
         "\tSTAL\t$E1C068\n"
         "\tLDA\tStackAddress\t; Restore Stack\n"
         "\tTCS\t\n"
         "\tPLD\t\t; Restore Direct Page\n"
         "\tCLI\t\t; Enable Interrupts\n"
         "\tRTL\t\n"
         "\t\t\n"
         "*-------------------------------\t\t\n";
}

/// The routine that CODE gives the 8 × 1 sprite 1, 2, 3, 4, 1, 2, 3, 4: X and Y preloaded with
/// the two patterns that the analysis counted, and both words of the line pushed from X.
inline std::string eight_by_one_routine(const std::string& label) {
  return routine_text(label, "8x1, 51 bytes, 90 cycles",
                      "\tLDX\t#$3412\t; Pattern #1 : 2\n"
                      "\tLDY\t#$1234\t; Pattern #2 : 1\n",
                      "\tTSC\t\n"
                      "\tADC\t#$0003\n"
                      "\tTCS\t\n"
                      "\tPHX\t\n"
                      "\tPHX\t\n");
}

}  // namespace tavik_test
