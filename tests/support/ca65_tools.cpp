/*
 * Helps tests run ca65 on the dispatch source and check where ld65 put its labels. A PATH search
 * gives the path of a tool, a line-by-line translation gives the text to assemble, and a lookup in
 * the linker's label file gives back an address. The three share no state, and an absent program
 * or label comes back as an empty string or 0.
 */
#include "support/ca65_tools.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace tavik_test {

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "" : path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code error;
    // The error_code overload does not throw on a PATH folder that cannot be examined, so the
    // search goes on.
    if (std::filesystem::is_regular_file(candidate, error) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return {};
}

std::string dispatch_syntax_to_ca65(const std::string& text) {
  std::string source = ".p816\n.a16\n.i16\n";
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::vector<std::string> fields;
    std::stringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    if (!fields[0].empty()) source += fields[0] + ":\n";
    if (fields.size() < 2 || fields[1].empty()) continue;
    std::string opcode = fields[1];
    for (char& c : opcode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string operand = fields.size() > 2 ? fields[2] : "";
    if (opcode == "hex") {
      std::string bytes;
      for (size_t at = 0; at < operand.size(); at += 2) {
        // Commas are stepped over, so 12,34 and 1234 both become $12,$34.
        if (operand[at] == ',') ++at;
        bytes += std::string(bytes.empty() ? "" : ",") + "$" + operand.substr(at, 2);
      }
      source += "\t.byte " + bytes + "\n";
    } else if (opcode == "da") {
      source += "\t.word " + operand + "\n";
    } else if (opcode == "asl" && operand.empty()) {
      source += "\tasl a\n";
    } else {
      source += "\t" + opcode + " " + operand + "\n";
    }
  }
  return source;
}

uint32_t label_address(const std::string& labels, const std::string& name) {
  // The space, dot and newline around the name make only a whole name match: Draw does not find
  // DrawAll.
  const size_t at = labels.find(" ." + name + "\n");
  if (at == std::string::npos) return 0;
  const size_t start = labels.rfind("al ", at);
  return uint32_t(std::stoul(labels.substr(start + 3, at - start - 3), nullptr, 16));
}

}  // namespace tavik_test
