// Placeholders until the code line emitter and the routine generator land.
#include "compiler/code_line.h"

void add_code_line(const std::string&, const std::string&, const std::string&,
                   const std::string&, int, int) {}
void generate_sprite_code(picture&, const picture&, int) {}
void emit_line_stores(picture&, int, const picture&, const pattern*, const pattern*,
                      const pattern*, int, int) {}
void emit_line_pushes(picture&, int, const picture&, const pattern*, const pattern*,
                      const pattern*, int&, int&) {}
