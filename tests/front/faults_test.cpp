// Every command through the built program on folders that fail: read-only, full,
// with output names taken by folders, with a listed file gone before it is read.
// Each run is compared with the same command on a sound folder: the messages are
// printed, the batch goes on, whatever output exists is whole (byte for byte the
// sound run's file) and no input is changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/command_sprite.h"
#include "support/fault_folders.h"
#include "support/sprite_grid.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace command_sprite;
using tavik_test::color_parameter;
using tavik_test::folder_contents;
using tavik_test::grid_color;
using tavik_test::write_grid_gif;
using tavik_test::write_text;
using contents = std::map<std::string, std::string>;

const std::vector<std::string> OTHER_ROWS = {"3.3.", ".33.", "3..3"};
// Two framed sprites (frame colour 1) and one free sprite.
const std::vector<std::string> SHEET_ROWS = {
    "............", ".1111.1111..", ".1231.1221..", ".1321.1111..",
    ".1111.......", "........33..", "........3...", "............",
};

void write_sprite(const fs::path& path, const std::vector<std::string>& rows) {
  ASSERT_TRUE(write_grid_gif(path.string(), rows)) << path;
}

// A routine that BANK assembles: its label line, then a stack move and the return.
std::string code_file_text(int number) {
  return "Spr_00" + std::to_string(number) + "\tCLC\t\t; 1x1\n\tSEI\t\t\n\tTSC\t\n\tRTL\t\n";
}

// One command of the program with the batch it works on.
struct command_case {
  const char* name;
  std::vector<std::string> args;
  // The inputs, written into the folder; `late` names one more input that sorts in the
  // middle of the batch, for the file that disappears.
  std::function<void(const fs::path&)> make_inputs;
  const char* late;
  // The lines printed when no output file can be written.
  std::vector<std::string> refusals;
  // Whether the command writes files (UNIQUE deletes, RENAME renames).
  bool writes = true;
};

std::vector<std::string> code_colors() {
  return {BACKGROUND, color_parameter(grid_color(1)), color_parameter(grid_color(2)),
          color_parameter(grid_color(3))};
}

void two_sprites(const fs::path& folder) {
  write_sprite(folder / "hero_001.gif", SPRITE_ROWS);
  write_sprite(folder / "hero_003.gif", OTHER_ROWS);
}

std::vector<command_case> command_cases() {
  std::vector<std::string> code_args{"CODE", "hero_*.gif"};
  for (const std::string& color : code_colors()) code_args.push_back(color);
  std::vector<std::string> verbose_args{"CODE", "-V", "hero_*.gif"};
  for (const std::string& color : code_colors()) verbose_args.push_back(color);
  return {
      {"extract",
       {"EXTRACT", "sheet_*.gif", BACKGROUND, FRAME},
       [](const fs::path& folder) {
         write_sprite(folder / "sheet_a.gif", SHEET_ROWS);
         write_sprite(folder / "sheet_c.gif", SHEET_ROWS);
       },
       "sheet_b.gif",
       {"  Error : Can't create sprite picture 'sheet_a_spr_000.gif'.\n",
        "  Error : Can't create sprite picture 'sheet_c_spr_000.gif'.\n"}},
      {"mirror",
       {"MIRROR", "hero_*.gif", BACKGROUND},
       two_sprites,
       "hero_002.gif",
       {"  Error : Can't create mirror picture 'hero_001m.gif'.\n",
        "  Error : Can't create mirror picture 'hero_003m.gif'.\n"}},
      {"flip",
       {"FLIP", "hero_*.gif", BACKGROUND},
       two_sprites,
       "hero_002.gif",
       {"  Error : Can't create flip picture 'hero_001f.gif'.\n",
        "  Error : Can't create flip picture 'hero_003f.gif'.\n"}},
      {"odd",
       {"ODD", "hero_*.gif", BACKGROUND},
       two_sprites,
       "hero_002.gif",
       {"  Error : Can't create odd picture 'hero_001o.gif'.\n",
        "  Error : Can't create odd picture 'hero_003o.gif'.\n"}},
      {"unique",
       {"UNIQUE", "hero_*.gif"},
       [](const fs::path& folder) {
         write_sprite(folder / "hero_001.gif", SPRITE_ROWS);
         write_sprite(folder / "hero_003.gif", SPRITE_ROWS);
         write_sprite(folder / "hero_004.gif", OTHER_ROWS);
       },
       "hero_002.gif",
       {"  - Delete duplicated file 'hero_003.gif'.\n",
        "  Error : Can't delete file 'hero_003.gif'.\n"},
       false},
      {"rename",
       {"RENAME", "hero_*.gif", "ship"},
       two_sprites,
       nullptr,
       {"  Error : Impossible to rename file 'hero_001.gif' as 'ship_000.gif'",
        "  Error : Impossible to rename file 'hero_003.gif' as 'ship_001.gif'"},
       false},
      {"wallpaper",
       {"WALLPAPER", "hero_*.gif", BACKGROUND, FRAME},
       two_sprites,
       "hero_002.gif",
       {"  - Error : Can't create Wall picture 'hero_001_Wall.gif'.\n"}},
      {"code",
       code_args,
       two_sprites,
       "hero_002.gif",
       {"  Error : Can't create Code file 'hero_001.txt'.\n",
        "  Error : Can't create Code file 'hero_003.txt'.\n"}},
      {"code_verbose",
       verbose_args,
       two_sprites,
       "hero_002.gif",
       {"  - Error : Can't create Sprite BYTE rb file 'hero_001_B_rb.gif'.\n",
        "  - Error : Can't create Sprite BYTE ropyb file 'hero_001_B_ropyb.gif'.\n",
        "  Error : Can't create Code file 'hero_001.txt'.\n",
        "  Error : Can't create Code file 'hero_003.txt'.\n"}},
      {"bank",
       {"BANK", "Hero_*.txt", "Obj"},
       [](const fs::path& folder) {
         write_text(folder / "Hero_001.txt", code_file_text(1));
         write_text(folder / "Hero_003.txt", code_file_text(3));
       },
       "Hero_002.txt",
       {"  Error : Impossible to create Bank file 'Obj00.bin'.\n",
        "  Error : Impossible to create Source file 'ObjSrc.txt'.\n"}},
  };
}

// The files a run added or changed, against what the folder held before it.
contents changes(const contents& before, const contents& after) {
  contents changed;
  for (const auto& [name, bytes] : after) {
    auto old = before.find(name);
    if (old == before.end() || old->second != bytes) changed[name] = bytes;
  }
  return changed;
}

std::vector<std::string> missing(const contents& before, const contents& after) {
  std::vector<std::string> gone;
  for (const auto& [name, bytes] : before) {
    if (after.count(name) == 0) gone.push_back(name);
  }
  return gone;
}

// One command run on a folder: what it printed, and the folder before and after.
struct command_run {
  tavik_test::run_result result;
  contents before;
  contents after;
};

command_run run_in(
    const command_case& command, const fs::path& folder,
    const std::function<void()>& before_run = [] {}) {
  command_run run;
  before_run();
  run.before = folder_contents(folder);
  run.result = tavik_test::run_tavik(command.args, folder);
  run.after = folder_contents(folder);
  return run;
}

// The same command on a sound folder.
command_run sound_run(const command_case& command) {
  tavik_test::temp_dir folder;
  command.make_inputs(folder.path());
  return run_in(command, folder.path());
}

void expect_lines(const std::string& out, const std::vector<std::string>& lines, const char* name) {
  for (const std::string& line : lines) {
    EXPECT_NE(out.find(line), std::string::npos) << name << ": no line " << line << "in\n" << out;
  }
}

// Nothing the fault run left differs from what the sound run wrote: every file that it
// added is whole, and no input changed or went.
void expect_whole_outputs(const command_run& faulty, const command_run& sound, const char* name) {
  contents written = changes(faulty.before, faulty.after);
  contents sound_written = changes(sound.before, sound.after);
  for (const auto& [file, bytes] : written) {
    auto expected = sound_written.find(file);
    if (expected == sound_written.end()) {
      ADD_FAILURE() << name << ": stray file " << file;
    } else {
      EXPECT_TRUE(bytes == expected->second) << name << ": " << file << " is not whole";
    }
  }
  EXPECT_EQ(missing(faulty.before, faulty.after), missing(sound.before, sound.after)) << name;
}

TEST(Faults, AReadOnlyFolderRefusesEveryOutputAndKeepsEveryInput) {
  for (const command_case& command : command_cases()) {
    tavik_test::temp_dir folder;
    command.make_inputs(folder.path());
    tavik_test::read_only_folder read_only(folder.path());
    if (!read_only.made()) GTEST_SKIP() << read_only.why();
    command_run run = run_in(command, folder.path());
    EXPECT_EQ(run.result.status, 0) << command.name << "\n" << run.result.out;
    expect_lines(run.result.out, command.refusals, command.name);
    EXPECT_EQ(run.after, run.before) << command.name << "\n" << run.result.out;
  }
}

TEST(Faults, AFullDiskLeavesNoCutFile) {
  for (const command_case& command : command_cases()) {
    tavik_test::temp_dir scratch;
    tavik_test::small_disk disk(scratch.path() / "disk", "64k");
    if (!disk.made()) GTEST_SKIP() << disk.why();
    command.make_inputs(scratch.path() / "disk");
    ASSERT_TRUE(disk.fill("filler")) << command.name;
    command_run run = run_in(command, scratch.path() / "disk");
    EXPECT_EQ(run.result.status, 0) << command.name << "\n" << run.result.out;
    if (command.writes) {
      expect_lines(run.result.out, command.refusals, command.name);
      EXPECT_EQ(run.after, run.before) << command.name << "\n" << run.result.out;
    } else {
      // Deleting and renaming need no room: they do their work as on any disk.
      expect_whole_outputs(run, sound_run(command), command.name);
    }
  }
}

TEST(Faults, ADiskThatFillsUpMidwayKeepsOnlyWholeFiles) {
  for (size_t room : {1024, 4096, 8192, 12288}) {
    for (const command_case& command : command_cases()) {
      if (!command.writes) continue;
      std::string name = std::string(command.name) + " with " + std::to_string(room) + " bytes";
      tavik_test::temp_dir scratch;
      tavik_test::small_disk disk(scratch.path() / "disk", "64k");
      if (!disk.made()) GTEST_SKIP() << disk.why();
      command.make_inputs(scratch.path() / "disk");
      ASSERT_TRUE(disk.fill("filler", room)) << name;
      command_run run = run_in(command, scratch.path() / "disk");
      EXPECT_EQ(run.result.status, 0) << name << "\n" << run.result.out;
      command_run sound = sound_run(command);
      // The filler is no output of the command.
      run.before.erase("filler");
      run.after.erase("filler");
      expect_whole_outputs(run, sound, name.c_str());
      if (changes(run.before, run.after) != changes(sound.before, sound.after)) {
        EXPECT_NE(run.result.out.find("Error : "), std::string::npos) << name << "\n"
                                                                      << run.result.out;
      }
    }
  }
}

TEST(Faults, AnOutputNameTakenByAFolderIsReportedAndTheFolderKept) {
  for (const command_case& command : command_cases()) {
    if (!command.writes) continue;
    command_run sound = sound_run(command);
    tavik_test::temp_dir folder;
    command.make_inputs(folder.path());
    // Every name the command writes is already a folder holding a file of the user's.
    for (const auto& [file, bytes] : changes(sound.before, sound.after)) {
      fs::create_directory(folder.path() / file);
      write_text(folder.path() / file / "keep.txt", "mine");
    }
    command_run run = run_in(command, folder.path());
    EXPECT_EQ(run.result.status, 0) << command.name << "\n" << run.result.out;
    expect_lines(run.result.out, command.refusals, command.name);
    EXPECT_EQ(run.after, run.before) << command.name << "\n" << run.result.out;
  }
}

TEST(Faults, RenameNeverMovesAFileOntoAFolderOfTheNewName) {
  tavik_test::temp_dir folder;
  two_sprites(folder.path());
  fs::create_directory(folder.path() / "ship_000.gif");
  write_text(folder.path() / "ship_000.gif" / "keep.txt", "mine");
  auto run = tavik_test::run_tavik({"RENAME", "hero_*.gif", "ship"}, folder.path());
  EXPECT_EQ(run.out,
            "Tavik v1.0\n  Error : Impossible to rename file 'hero_001.gif' as 'ship_000.gif'");
  EXPECT_EQ(folder_contents(folder.path()),
            (contents{{"hero_001.gif", tavik_test::read_text(folder.path() / "hero_001.gif")},
                      {"ship_000.gif", "<folder>"},
                      {"ship_000.gif/keep.txt", "mine"},
                      {"ship_001.gif", tavik_test::read_text(folder.path() / "ship_001.gif")}}));
}

TEST(Faults, AListedFileThatIsGoneIsReportedLikeAnUnreadableOne) {
  for (const command_case& command : command_cases()) {
    if (command.late == nullptr) continue;
    // The sound run reads a damaged file in the place of the one that goes missing: a
    // file that cannot be read any more must be treated just like it.
    tavik_test::temp_dir sound_folder;
    command.make_inputs(sound_folder.path());
    write_text(sound_folder.path() / command.late, "not a picture");
    command_run sound = run_in(command, sound_folder.path());

    // A link that leads nowhere is listed like a file and is gone when it is opened.
    tavik_test::temp_dir folder;
    command.make_inputs(folder.path());
    fs::create_symlink(folder.path() / "deleted", folder.path() / command.late);
    command_run run = run_in(command, folder.path());

    EXPECT_EQ(run.result.status, 0) << command.name << "\n" << run.result.out;
    if (std::string(command.name) == "bank") {
      // BANK alone stops at a file it cannot load, and banks what it loaded before.
      expect_lines(run.result.out,
                   {"  - Loading source file : 'Hero_001.txt'\n",
                    "  Error : Impossible to load Source file 'Hero_002.txt'.\n"},
                   command.name);
      EXPECT_EQ(run.result.out.find("Hero_003.txt"), std::string::npos) << run.result.out;
      EXPECT_EQ(run.after.count("Obj00.bin"), 1u);
      EXPECT_EQ(run.after.count("ObjSrc.txt"), 1u);
      continue;
    }
    EXPECT_EQ(run.result.out, sound.result.out) << command.name;
    sound.before.erase(command.late);
    sound.after.erase(command.late);
    run.before.erase(command.late);
    run.after.erase(command.late);
    expect_whole_outputs(run, sound, command.name);
    EXPECT_EQ(changes(run.before, run.after), changes(sound.before, sound.after)) << command.name;
  }
}

}  // namespace
