/*
 * Loads one place of a game installation, runs it for a number of frames without a display and
 * prints the state it ends in. WorldCheckCommand checks the arguments, mounts the folder through
 * Installation, and drives CDecMan for the decor and CObjMan for the objects. PrintPlace and
 * PrintWorld then walk their lists into a text buffer, and PrintTrace adds what the trace file
 * recorded. Installation changes settings of the whole process, so only one may exist at a time,
 * and the managers must live and die inside its lifetime.
 */
#include "WorldCheck.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/File.h"
#include "common/Log.h"
#include "decor/DecArea.h"
#include "decor/DecMan.h"
#include "decor/Decor.h"
#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "toolcli/ToolCli.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/ObjMan.h"

namespace worldcheck {

namespace {

const toolcli::Command kCommand{
    "worldcheck",
    "usage: worldcheck DATA_DIR QUEST [PLACE] [--perso ID@BOX]... [--frames N]\n",
    "Loads the decor of quest QUEST (its first place, or PLACE) from the installation DATA_DIR\n"
    "with the entity database, binds the place's decor objects and doors, loads the characters\n"
    "given with --perso (entity ID in box BOX; the option may be repeated), runs N headless\n"
    "frames (default 30, a 60th of a second each) of the decor and of the object manager on a\n"
    "virtual clock, and prints the modules, boxes, exits, doors and entities with their states,\n"
    "the module changes and every warning. The folders come from DATA_DIR/System/WENDRIK.INI\n"
    "([Paths] \"Objets\", \"Script Decor\", \"Modules Decor\"; [Files] \"Script Automate\").\n"
    "Exits with 1 on a fatal error of the data.\n",
    {{"--perso", "ID@BOX"}, {"--frames", "N"}}};

// A 60th of a second, rounded up to whole microseconds.
constexpr uint64_t kFrameMicroseconds = 16667;

// Unlike a check that leaves its output alone, this one stores the converted number even when it
// returns false, so callers must not use value after a failure.
bool ParseInt(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// Windows-1252 text (the trace's) as UTF-8.
std::string Utf8(const std::string& text) {
  std::string out;
  // Read as unsigned so that bytes from 0x80 up do not turn negative. Each of them becomes two
  // bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9, the letter é.
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The installation as drive C:, writes (the trace) into a temporary overlay removed at the end.
class Installation {
 public:
  // The order matters: drive C: and the overlay are set up before the current directory and the
  // file root that name C:, and the trace is opened last so that it lands in the overlay and not
  // in the installation.
  explicit Installation(const std::filesystem::path& data) {
    // Two random numbers in the name keep runs at the same time from sharing a folder.
    std::random_device random;
    m_Overlay = std::filesystem::temp_directory_path() /
                ("worldcheck-" + std::to_string(random()) + std::to_string(random()));
    std::error_code ignored;
    std::filesystem::create_directories(m_Overlay / "c", ignored);
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, data.string(), "DATA", true, false});
    platform::SetOverlayFolder(m_Overlay.string());
    platform::SetCurrentDirectory("C:\\");
    CFile::ClearRoots();
    CFile::AddRoot("C:\\");
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::SetBoxEcho(false);
    OpenTraceFile("worldcheck.trace");
  }
  ~Installation() {
    // The trace lives in the overlay, so it is closed before the folder is removed. Errors of the
    // removal are ignored: a destructor has nobody to report them to.
    if (TraceFile.IsOpen()) TraceFile.Close();
    CFile::ClearRoots();
    platform::ClearDrives();
    platform::SetOverlayFolder("");
    std::error_code ignored;
    std::filesystem::remove_all(m_Overlay, ignored);
  }
  // Has to be called while this object exists, because the destructor deletes the file. The result
  // of the read is not checked, so a missing trace does not fail the run. The name must match the
  // one opened in the constructor.
  std::string Trace() const {
    std::string bytes;
    std::string error;
    toolcli::ReadInput((m_Overlay / "c" / "worldcheck.trace").string(), bytes, error);
    return bytes;
  }
  // Static, yet it reads from drive C:, so it gives the installation's settings only while an
  // Installation is alive. The fallback is passed on for a missing key.
  static std::string Setting(const char* section, const char* key, const char* fallback) {
    char buffer[512];
    platform::GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer,
                                      "C:\\System\\WENDRIK.INI");
    return buffer;
  }

 private:
  std::filesystem::path m_Overlay;
};

std::string Position(CFrame& frame) {
  CVector p;
  // The position is taken relative to RootFrame, so that boxes and entities are printed in the
  // same coordinates.
  frame.GetPosition(p, RootFrame);
  char text[96];
  std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", double(p.x), double(p.y), double(p.z));
  return text;
}

// A node may have no name; building a std::string from a null pointer is not allowed, so it
// becomes empty text.
std::string Name(const CNode& node) { return node.GetName() ? node.GetName() : ""; }

// Needs decor.m_pArea to be set; WorldCheckCommand stops with an error when loading leaves it
// null. The lists link plain CNode objects, and the casts rely on each list holding one kind of
// node, since nothing is checked at run time.
void PrintPlace(std::ostream& out, CDecMan& decor) {
  CDecArea& area = *decor.m_pArea;
  out << "place " << area.m_nId << " \"" << Utf8(Name(area)) << "\"\n";
  out << "modules:\n";
  for (CNode* n = area.m_Modules.GetHead(); n; n = n->GetNext())
    out << "  #" << n->m_nId << " \"" << Utf8(Name(*n)) << "\""
        << (n == area.CurrentModule() ? " current" : "") << "\n";
  out << "boxes:\n";
  for (CNode* n = area.m_Modules.GetHead(); n; n = n->GetNext()) {
    auto* module = static_cast<CDecor*>(n);
    // Pairing each list with its label lets one loop print both kinds, a module's position boxes
    // before its entry boxes.
    for (auto [list, kind] :
         {std::pair{&module->m_PosBoxes, "position"}, std::pair{&module->m_InBoxes, "entry"}})
      for (CNode* b = list->GetHead(); b; b = b->GetNext())
        out << "  " << kind << " #" << b->m_nId << " module " << module->m_nId << " "
            << Position(*static_cast<CGFrameNode*>(b)->GetFrame()) << "\n";
  }
  out << "exits:\n";
  for (CNode* n = area.m_Modules.GetHead(); n; n = n->GetNext()) {
    auto* module = static_cast<CDecor*>(n);
    for (CNode* e = module->m_Exits.GetHead(); e; e = e->GetNext()) {
      auto* exit = static_cast<CExitToMod*>(e);
      out << "  #" << exit->m_nId << " module " << module->m_nId << " -> entry #"
          << exit->m_nTargetBox;
      // Only a value above 0 is printed as a door number; 0 or less prints nothing.
      if (exit->m_nExitValue > 0) out << ", door " << exit->m_nExitValue;
      if (exit->m_bExitFlag) out << ", keeps position";
      if (exit->m_bLink) out << ", linked";
      out << (exit->m_bActive ? "" : ", inactive") << (exit->m_bCrossed ? ", crossed" : "") << "\n";
    }
  }
}

void PrintWorld(std::ostream& out, CObjMan& man) {
  out << "doors:\n";
  for (CNode* n = man.m_Lists[LIST_DOORS].GetHead(); n; n = n->GetNext()) {
    auto* door = static_cast<CDoor*>(n);
    // A door may have no entity attached; it is then listed with an empty name.
    out << "  #" << door->m_nId << " \""
        << Utf8(door->m_pEntity ? Name(*door->m_pEntity) : std::string()) << "\" "
        << (door->m_bOpen ? "open" : "closed") << (door->m_bLocked ? ", locked" : "") << ", status "
        << door->m_nStatus << ", angle " << door->m_nAngle << "\n";
  }
  out << "entities:\n";
  // Walks the lists by number, so the identifiers from LIST_CHARACTERS to LIST_ALTER_EGOS must
  // stay consecutive, and a new list placed between them is printed too.
  for (int32_t list = LIST_CHARACTERS; list <= LIST_ALTER_EGOS; ++list)
    for (CNode* n = man.m_Lists[list].GetHead(); n; n = n->GetNext()) {
      auto* e = static_cast<CEntite*>(n);
      out << "  list " << list << " #" << e->m_nId << " \"" << Utf8(Name(*e)) << "\" ("
          << e->m_ClassName << ") module " << e->m_nMod << " state \"" << Utf8(e->m_StateName)
          << "\"" << (e->m_bActive ? "" : " inactive") << (e->m_bVisible ? "" : " hidden") << " at "
          << Position(*e->m_pReference) << "\n";
    }
}

// Sorts the trace into module changes and warnings and drops all other lines. Prefixes are
// compared with the raw bytes, and the text becomes UTF-8 only when printed. The literal with \xE9
// is split in two because a hex escape would otherwise swallow the c after it.
void PrintTrace(std::ostream& out, const std::string& trace) {
  std::vector<std::string> changes, warnings;
  std::istringstream lines(trace);
  bool change = false;
  for (std::string line; std::getline(lines, line);) {
    // Lines are split at the line feed, so one that ended in CR LF still carries its CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // A module change is traced on two lines: the entity and the exit, then the new module.
    if (change && line.rfind("(module #", 0) == 0) {
      // Safe to use back(): change is true only right after an entry was added to changes.
      changes.back() += line;
    } else if (line.rfind("** WARNING", 0) == 0 || line.rfind("** FATAL", 0) == 0 ||
               line.rfind("** \xE9"
                          "chec",
                          0) == 0) {
      warnings.push_back(line);
    } else if (line.rfind("INFO: Entit", 0) == 0 &&
               line.find(" change de module") != std::string::npos) {
      changes.push_back(line);
      // The continue skips the reset at the end of the loop, so the flag lasts for exactly one
      // more line. If that line does not start with "(module #", it is sorted like any other and
      // the entry stays as it is.
      change = true;
      continue;
    }
    change = false;
  }
  out << "module changes:\n";
  for (const auto& line : changes) out << "  " << Utf8(line) << "\n";
  out << "warnings:\n";
  for (const auto& line : warnings) out << "  " << Utf8(line) << "\n";
}

// The id is 0 or more; the box may also be -1, the one negative value the parse lets through.
struct Perso {
  long id, box;
};

}  // namespace

int WorldCheckCommand(const std::vector<std::string>& arguments) {
  // --perso may be repeated: its values are gathered before the common parse keeps the last.
  std::vector<std::string> persoValues;
  // Follows both spellings, "--perso 12@3" and "--perso=12@3", and stops at "--", after which
  // arguments are operands. A last --perso without a value is not gathered here.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--") break;
    if (arguments[i] == "--perso" && i + 1 < arguments.size())
      persoValues.push_back(arguments[++i]);
    else if (arguments[i].rfind("--perso=", 0) == 0)
      persoValues.push_back(arguments[i].substr(8));
  }
  toolcli::Args args;
  if (int code = toolcli::Parse(kCommand, arguments, args); code >= 0) return code;
  if (args.operands.size() < 2 || args.operands.size() > 3)
    return toolcli::UsageError(kCommand, "expected DATA_DIR QUEST [PLACE]");
  // A place of -1 means none was given; the parse accepts only 0 and up, so the two cannot be
  // mixed up.
  long quest = 0, place = -1, frames = 30;
  if (!ParseInt(args.operands[1], 0, 999, quest))
    return toolcli::UsageError(kCommand, "QUEST must be a number from 0 to 999");
  if (args.operands.size() == 3 && !ParseInt(args.operands[2], 0, 0x7FFFFFFF, place))
    return toolcli::UsageError(kCommand, "PLACE must be a number");
  if (args.Has("--frames") && !ParseInt(args.Value("--frames"), 0, 100000, frames))
    return toolcli::UsageError(kCommand, "--frames takes a number from 0 to 100000");
  std::vector<Perso> persos;
  for (const std::string& value : persoValues) {
    const size_t at = value.find('@');
    // The text splits at the first '@': "12@3" gives id 12 and box 3. A second '@' ends up in the
    // box text and makes its parse fail.
    Perso p{};
    if (at == std::string::npos || !ParseInt(value.substr(0, at), 0, 0x7FFFFFFF, p.id) ||
        !ParseInt(value.substr(at + 1), -1, 0x7FFFFFFF, p.box))
      return toolcli::UsageError(kCommand, "--perso takes ID@BOX, not " + toolcli::Quote(value));
    persos.push_back(p);
  }

  const std::string& data = args.operands[0];
  std::error_code error;
  if (!std::filesystem::is_directory(data, error))
    return toolcli::Fail("worldcheck", toolcli::Quote(data) + ": not a folder");
  const std::filesystem::path root = std::filesystem::absolute(data, error);

  // These three outlive the block below, so the report can be printed after the managers are
  // destroyed and the temporary folder is gone.
  std::ostringstream out;
  std::string failure;
  std::string trace;
  {
    // Must come before the settings are read, as they are looked up on the drive it mounts.
    Installation installation(root);
    const std::string objects = Installation::Setting("Paths", "Objets", "Objets") + "\\";
    const std::string scripts = Installation::Setting("Paths", "Script Decor", "Decor") + "\\";
    const std::string modules = Installation::Setting("Paths", "Modules Decor", "Decor") + "\\";
    const std::string automata = Installation::Setting("Files", "Script Automate", "Events.txt");
    try {
      // Declared before man, so it is destroyed after it: man is given a pointer to decor.
      CDecMan decor(scripts.c_str(), modules.c_str());
      std::unique_ptr<CObjMan> man;
      try {
        man = std::make_unique<CObjMan>(objects.c_str(), &decor, automata.c_str());
      } catch (const std::domain_error&) {
        // Rethrown as a runtime_error so that missing event names are reported as a missing file
        // and not under "fatal error", the heading for a domain_error from the later steps.
        throw std::runtime_error("no event names (" + objects + automata + ")");
      }
      if (!man->Init()) throw std::runtime_error("no entity database (" + objects + "Entite.cfg)");
      man->ResetTime();
      man->FreezeTime();
      // Without a place, NewQuete alone does the loading. With one, LoadArea runs only if NewQuete
      // has succeeded.
      const bool loaded = place < 0 ? decor.NewQuete(int32_t(quest), true)
                                    : decor.NewQuete(int32_t(quest), false) &&
                                          decor.LoadArea(int32_t(place), false, false);
      man->UnFreezeTime();
      if (!loaded || !decor.m_pArea)
        throw std::runtime_error("quest " + std::to_string(quest) + ": no place loaded");
      const int32_t area = decor.m_pArea->m_nId;
      man->BindDecorObjects(decor.GetFixedDecorObjects(), decor.GetDecorObjects(), area);
      man->BindDoors(decor.GetDoors(), area);
      // The characters are loaded once the place's objects and doors are bound, and the search for
      // the tracked one comes after that, because it looks in the list they are loaded into.
      for (const Perso& p : persos) man->LoadPerso(int32_t(p.id), int32_t(p.box), area, -1);
      // The first character given stands for the controlled one (the doors come first in the
      // list).
      CEntite* tracked = persos.empty() ? nullptr : man->FindInList(LIST_CHARACTERS, persos[0].id);
      decor.FinalizeArea();
      int32_t changes = 0;
      for (long i = 0; i < frames; ++i) {
        // The clock is virtual and moves only by this call, so the result does not depend on the
        // machine's speed. The default 30 frames add up to 500010 microseconds, about half a
        // second.
        platform::AdvanceVirtualClock(kFrameMicroseconds);
        decor.Update();
        // A result of 2 from Run is counted as one module change of the tracked entity.
        if (man->Run(tracked) == 2) ++changes;
      }
      out << "quest " << quest << ", " << frames << " frames, " << changes
          << " module changes of the tracked entity";
      if (tracked) out << " \"" << Utf8(Name(*tracked)) << "\"";
      out << "\n";
      PrintPlace(out, decor);
      PrintWorld(out, *man);
    } catch (const std::domain_error& fatal) {
      failure = std::string("fatal error: ") + fatal.what();
    } catch (const std::runtime_error& missing) {
      failure = missing.what();
    }
    platform::TakeBoxRecords();
    // Read after the managers are gone, so lines they trace while being destroyed can still be
    // included, and before the end of the block deletes the file.
    trace = installation.Trace();
  }
  // Printed even after a failure, when out holds no place or world, as the warnings may show the
  // cause. Warnings alone do not change the exit status; only failure does.
  PrintTrace(out, trace);
  std::fputs(out.str().c_str(), stdout);
  if (!failure.empty())
    return toolcli::Fail("worldcheck", toolcli::Quote(data) + ": " + Utf8(failure));
  return 0;
}

}  // namespace worldcheck
