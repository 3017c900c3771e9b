// The desktop's rules without a window: command line, build stamp, bitmap file, document
// commands, update hints, the section tree built from real runs, and the file-type registration.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/SectionTree.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/SampleBuilder.h"
#include "simulation/record/simul.h"
#include "simulation/run/RunDriver.h"
#include "support/ScriptedHost.h"
#include "windows/BitmapFile.h"
#include "windows/BuildInfo.h"
#include "windows/CommandLineInfo.h"
#include "windows/DocumentRules.h"
#include "windows/FileTypes.h"

namespace fs = std::filesystem;

namespace {

// Returns an empty folder under the system temp folder, wiping one left by an earlier run.
fs::path ScratchFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("quorel_desktop_" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

}  // namespace

TEST(CommandLine, WordRules) {
  const fs::path folder = ScratchFolder("command_line");
  const std::string a = (folder / "a.sim").string();
  const std::string b = (folder / "b.sim").string();
  std::ofstream(a) << "x";
  std::ofstream(b) << "x";
  struct Case {
    std::vector<std::string> arguments;
    bool batch;
    std::vector<std::string> files;
  };
  // The batch word counts in lower case, or with a '/' or '-' prefix in any case, or with
  // surrounding blanks. Only existing files are kept as batch files, in order; missing paths and
  // folders are dropped.
  const std::vector<Case> cases = {
      {{"batch", a, (folder / "missing.sim").string(), b}, true, {a, b}},
      {{"/Batch"}, true, {}},
      {{"-BATCH", a}, true, {a}},
      {{"BATCH"}, false, {}},  // a plain word is not lower-cased
      {{"  batch "}, true, {}},
      {{folder.string()}, false, {}},  // a folder is not a file to process
      {{a}, false, {a}},
      {{"/nosplash", a}, false, {a}},
  };
  for (const Case& c : cases) {
    QuorelCommandLineInfo info;
    info.Parse(c.arguments);
    EXPECT_EQ(info.batchMode, c.batch) << c.arguments.front();
    EXPECT_EQ(info.batchFiles, c.files) << c.arguments.front();
  }
  QuorelCommandLineInfo quiet;
  // The splash switch is matched case-insensitively, like the batch switch with a prefix.
  quiet.Parse({"/NoSplash"});
  EXPECT_FALSE(quiet.showSplash);
}

// The startup file is the tail after the program path, with quotes and trailing blanks removed.
// "x.sim" (five characters) is kept, while a three-character tail gives nothing.
TEST(CommandLine, StartupFileIsTheTailAfterTheProgram) {
  EXPECT_EQ(StartupFileName("/bin/rozudorod x.sim", "/bin/rozudorod"), "x.sim");
  EXPECT_EQ(StartupFileName("/bin/rozudorod \"my run.quo\" ", "/bin/rozudorod"), "my run.quo");
  EXPECT_EQ(StartupFileName("/bin/rozudorod abc", "/bin/rozudorod"), "");  // three characters
  EXPECT_EQ(StartupFileName("/bin/rozudorod", "/bin/rozudorod"), "");
}

TEST(BuildInfo, StampAndCompilerText) {
  // The date and time are joined with '_' and each blank becomes '-', so "Jan  3 2027" with two
  // blanks gives "Jan--3".
  EXPECT_EQ(BuildStamp("Jul 17 2017", "16:39:52"), "Jul-17-2017_16:39:52");
  EXPECT_EQ(BuildStamp("Jan  3 2027", "01:02:03"), "Jan--3-2027_01:02:03");
  const std::string compiler = CompilerDescription();
  ASSERT_FALSE(compiler.empty());
  // The compiler text ends in a tab and names the __cplusplus value.
  EXPECT_EQ(compiler.back(), '\t');
  EXPECT_NE(compiler.find("__cplusplus:"), std::string::npos);
  EXPECT_EQ(kProgramVersion, 2050100);
}

// A row holds three bytes per pixel, rounded up to a multiple of four. For example, 101 × 3 = 303
// is padded to 304, while 4 × 3 = 12 needs no padding.
TEST(BitmapFile, HeaderRowsAndPadding) {
  // 101 pixels: 303 bytes of pixels and one of padding per row.
  EXPECT_EQ(BitmapRowSize(101), 304u);
  EXPECT_EQ(BitmapRowSize(4), 12u);
  const int w = 101, h = 3;
  const std::string bmp = EncodeBitmap24(w, h, [](int x, int y) {
    // The colour is packed with red in bits 16–23 and blue in the low byte, so every pixel carries
    // its own row and column.
    return static_cast<std::uint32_t>((y << 16) | (x & 0xFF));  // red = row, blue = column
  });
  // A 54-byte header, then three rows of 304 bytes.
  ASSERT_EQ(bmp.size(), 54u + 304u * 3u);
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 3])) << 24;
  };
  const auto u16 = [&](std::size_t at) { return u32(at) & 0xFFFFu; };
  // The 14-byte file header holds the total size, zero reserved bytes and the pixel offset 54. It
  // is followed by a 40-byte info header: width, a positive height (rows stored bottom-up), one
  // plane, 24 bits, no compression, the image size 912, and four zero fields.
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), bmp.size());
  EXPECT_EQ(u32(6), 0u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 101u);
  EXPECT_EQ(u32(22), 3u);
  EXPECT_EQ(u16(26), 1u);
  EXPECT_EQ(u16(28), 24u);
  EXPECT_EQ(u32(30), 0u);
  EXPECT_EQ(u32(34), 304u * 3u);
  for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(u32(at), 0u);
  // The first stored row is the bottom one (y = 2): blue, green, red of x = 5 there.
  EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 5 * 3]), 5);
  // The red byte, two after blue, holds y = 2 for the bottom row.
  EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 5 * 3 + 2]), 2);
  EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 303]), 0);          // padding
  // The third stored row, at 54 + 2 × 304, is the top row y = 0, so its first red byte is 0.
  EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 2 * 304 + 2]), 0);  // top row: red 0
  // A zero width encodes nothing at all.
  EXPECT_TRUE(EncodeBitmap24(0, 5, [](int, int) { return 0u; }).empty());
}

TEST(DocumentRules, RefusalWhileRunning) {
  struct Case {
    int command;
    char status;
    bool refused;
  };
  // With status 'r', commands that change or read out the document are refused, while saving,
  // copying the display and Run are allowed. The other statuses shown refuse nothing here.
  const Case cases[] = {
      {CmdNew, 'r', true},           {CmdOpen, 'r', true},
      {CmdModifySample, 'r', true},  {CmdBatchFiles, 'r', true},
      {CmdCopyData, 'r', true},      {CmdExportData, 'r', true},
      {CmdXRayDetectors, 'r', true}, {CmdEnergyDisplayOptions, 'r', true},
      {CmdSave, 'r', false},         {CmdSaveAs, 'r', false},
      {CmdCopyDisplay, 'r', false},  {CmdDistributionDisplayOptions, 'r', false},
      {CmdRun, 'r', false},          {CmdNew, 'p', false},
      {CmdNew, 'f', false},          {CmdModifySample, 'n', false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Refuses(c.command, c.status), c.refused) << c.command << " " << c.status;
}

TEST(DocumentRules, ToolbarOrderAndCommandTexts) {
  // Zeros mark separators in the toolbar order; every other entry must have a tip and status text.
  // An unknown command id throws.
  const std::vector<int> expected = {57600, 57601, 57603, 0,     57607, 57609, 0,     32831,
                                     32825, 32826, 32821, 0,     32771, 32773, 32810, 32775,
                                     32772, 0,     32786, 32816, 32830, 0,     32774, 32828,
                                     1065,  0,     32801, 32803, 0,     57664};
  EXPECT_EQ(ToolbarCommands(), expected);
  for (int command : ToolbarCommands()) {
    if (command == 0) continue;
    EXPECT_NE(std::string(CommandOf(command).tip), "") << command;
    EXPECT_NE(std::string(CommandOf(command).statusText), "") << command;
  }
  EXPECT_STREQ(CommandOf(CmdNew).menuText, "&New\tCtrl+N");
  EXPECT_THROW(CommandOf(12345), std::exception);
}

TEST(DocumentRules, FileDialogChoices) {
  // Choice 1 saves settings as .sim and choice 3 saves results as .quo. DialogFilters keeps only
  // the shown descriptions of a '|'-separated filter string.
  EXPECT_EQ(SaveAsChoice(1).defaultExtension, ".sim");
  EXPECT_EQ(SaveAsChoice(1).filter, "Simulation Settings (*.sim)|*.sim||");
  EXPECT_EQ(SaveAsChoice(3).defaultExtension, ".quo");
  EXPECT_EQ(
      DialogFilters(kOpenFilter),
      (std::vector<std::string>{"Quorel Files (*.quo *.sim)", "Simulation and Results (*.quo)",
                                "Simulation Settings (*.sim)", "Restore Backups (*.quo.bak)"}));
  EXPECT_EQ(DialogFilters(kBitmapFilter),
            (std::vector<std::string>{"BitMaps (*.bmp)", "All Files (*.*)"}));
}

// The wizard starts on SamplePage with no previous page, and Next leads to MicroscopePage.
// PhysicsPage, six Next steps from SamplePage, has no next, and Finish there accepts. Cancel on a
// fresh wizard rejects.
TEST(DocumentRules, WizardNavigation) {
  using Outcome = WizardNavigator::Outcome;
  WizardNavigator wizard;
  EXPECT_FALSE(wizard.HasPrevious());
  EXPECT_EQ(wizard.After(WizardNext), Outcome::ShowPage);
  EXPECT_EQ(wizard.Page(), MicroscopePage);
  EXPECT_EQ(wizard.After(WizardPrevious), Outcome::ShowPage);
  EXPECT_EQ(wizard.Page(), SamplePage);
  // A page closed another way repeats the last step: here "<-- Previous" on the first page.
  EXPECT_EQ(wizard.After(WizardNone), Outcome::ShowPage);
  EXPECT_EQ(wizard.Page(), SamplePage);
  for (int i = 0; i < 6; ++i) wizard.After(WizardNext);
  EXPECT_EQ(wizard.Page(), PhysicsPage);
  EXPECT_FALSE(wizard.HasNext());
  EXPECT_EQ(wizard.After(WizardFinish), Outcome::Accepted);
  WizardNavigator cancelled;
  EXPECT_EQ(cancelled.After(WizardCancel), Outcome::Rejected);
}

TEST(DocumentRules, PrintCaptionAndFont) {
  // The position and energy are shown with two decimals and the coefficient with four. A
  // 300-character title is cut so the whole caption is 239 characters.
  EXPECT_EQ(PrintCaption("Untitled", 12.5, 20.0, 0.3125),
            "Untitled Position: 12.50nm Energy: 20.00KeV  BackScattering Coefficient: 0.3125%");
  EXPECT_EQ(PrintCaption(std::string(300, 'p'), 0, 0, 0).size(), 239u);
  // The font height grows with the given value: 6600 gives 105 and 499 gives 7.
  EXPECT_EQ(PrintFontHeight(6600), 105);
  EXPECT_EQ(PrintFontHeight(499), 7);
}

TEST(DocumentRules, UpdateHintRouting) {
  using V = ViewUpdate;
  struct Case {
    V hints;
    bool hasDisplay;
    int code;
    bool rebuild, clear, copy, exportData;
  };
  // A redraw rebuilds only for code 0, or for a plain hint when no display exists yet. Code -1
  // keeps the current display. RebuildTree with ClearView only clears, and the copy and export
  // hints map one-to-one to their actions.
  const Case cases[] = {
      {V::RedrawDisplay, true, 0, true, false, false, false},
      {V::Plain, false, 12, true, false, false, false},  // no display yet: build one
      {V::Plain, true, 12, false, false, false, false},
      {V::RedrawDisplay, true, -1, false, false, false, false},  // "XRay Intensity" keeps it
      {V::RebuildTree | V::ClearView, true, 0, false, true, false, false},
      {V::CopyData, true, 0, false, false, true, false},
      {V::ExportData, true, 0, false, false, false, true},
  };
  for (const Case& c : cases) {
    const ViewActions a = RouteViewHints(c.hints, c.hasDisplay, c.code);
    EXPECT_EQ(a.rebuildAndDraw, c.rebuild) << static_cast<unsigned>(c.hints);
    EXPECT_EQ(a.clear, c.clear);
    EXPECT_EQ(a.copyData, c.copy);
    EXPECT_EQ(a.exportData, c.exportData);
  }
  // A tree rebuild happens on RebuildTree only when the tree is stale, or whenever the second flag
  // is set, even for a plain hint.
  EXPECT_TRUE(RouteTreeHints(V::RebuildTree, false, true).rebuild);
  EXPECT_FALSE(RouteTreeHints(V::RebuildTree, false, false).rebuild);  // not stale
  EXPECT_TRUE(RouteTreeHints(V::Plain, true, false).rebuild);          // the document asks
  EXPECT_TRUE(RouteTreeHints(V::AddRunningPoint, false, true).addRunningPoint);

  // Outside a drag, a resize rescales at once. During a drag, resizes are held back, and End hands
  // back the resized view once, then nullptr.
  ResizeTracker tracker;
  int view = 0;
  EXPECT_TRUE(tracker.Resized(&view));  // no drag: rescale at once
  tracker.Begin();
  EXPECT_FALSE(tracker.Resized(&view));
  EXPECT_FALSE(tracker.Resized(&view));
  EXPECT_EQ(tracker.End(), &view);  // once, at the end of the drag
  EXPECT_EQ(tracker.End(), nullptr);
}

namespace {

/// A document whose first Simulation holds `layers` and the given series, run to its end with
/// a few electrons per point.
std::unique_ptr<DocumentCore> RunDocument(const std::vector<SampleLayer>& layers,
                                          const std::function<void(Simulation&)>& setUp) {
  auto first = std::make_unique<Simulation>();
  // BuildSample returns an empty optional when the layers are accepted.
  EXPECT_FALSE(BuildSample(*first, layers, MultiLayer, true, 0.0).has_value());
  first->electronCount = 25;
  first->displayedTrajectories = 5;
  setUp(*first);
  auto document = std::make_unique<DocumentCore>(std::move(first));
  ScriptedHost host;
  // The scripted host serves as both host arguments of the driver.
  RunDriver driver(*document, host, host);
  driver.Run();
  while (host.timerOn) driver.OnTimer();
  return document;
}

// Pointers in the document's chain order, as SectionTreeModel::Rebuild takes them.
std::vector<const Simulation*> Chain(const DocumentCore& document) {
  std::vector<const Simulation*> chain;
  for (const Simulation& s : document.chain) chain.push_back(&s);
  return chain;
}

std::vector<std::string> Texts(const std::vector<SectionNode>& nodes) {
  std::vector<std::string> texts;
  for (const SectionNode& node : nodes) texts.push_back(node.text);
  return texts;
}

// The first child with this text, or nullptr when there is none.
const SectionNode* Child(const SectionNode& node, const std::string& text) {
  for (const SectionNode& child : node.children) {
    if (child.text == text) return &child;
  }
  return nullptr;
}

}  // namespace

TEST(SectionTree, EnergiesWithTheirSectionsAndXRayLines) {
  // Copper in two regions makes one element node; at 6 keV the edges of gold's LIII (11.9 keV)
  // and copper's K (8.98 keV) lie above the beam, so those lines show only at 15 keV.
  auto document = RunDocument({{"Au", "Au", 0, 20}, {"Cu", "Cu", 0, 30}, {"CuO", "CuO", 0, 0}},
                              [](Simulation& f) {
                                f.startEnergy = 6.0;
                                f.endEnergy = 15.0;
                                // A start of 6 keV, an end of 15 keV and a step of 9 give two
                                // energies. The chain holds three Simulations, and the energies
                                // sit at indices 1 and 2.
                                f.energyStep = 9.0;
                                f.multipleEnergies = 1;
                              });
  ASSERT_EQ(document->chain.size(), 3u);
  SectionTreeModel tree;
  tree.Rebuild(Chain(*document));
  ASSERT_EQ(Texts(tree.Roots()), (std::vector<std::string>{"6.00 KeV", "15.00 KeV"}));
  const SectionNode& low = tree.Roots()[0];
  EXPECT_EQ(low.itemValue, 1u);  // the point's index in the document's list
  EXPECT_EQ(tree.Roots()[1].itemValue, 2u);
  EXPECT_EQ(Texts(low.children), (std::vector<std::string>{"Distribution", "Energy by Position",
                                                           "X-Ray", "X-Ray Radial Distribution"}));
  const SectionNode* xray = Child(low, "X-Ray");
  ASSERT_NE(xray, nullptr);
  // Copper from both of its regions makes one node, and O comes from the CuO layer.
  EXPECT_EQ(Texts(xray->children), (std::vector<std::string>{"Au", "Cu", "O"}));
  EXPECT_EQ(Texts(Child(*xray, "Au")->children), (std::vector<std::string>{"MV"}));
  EXPECT_EQ(Texts(Child(*xray, "Cu")->children), (std::vector<std::string>{"LIII"}));
  const SectionNode* high = Child(tree.Roots()[1], "X-Ray");
  EXPECT_EQ(Texts(Child(*high, "Au")->children), (std::vector<std::string>{"LIII", "MV"}));
  EXPECT_EQ(Texts(Child(*high, "Cu")->children), (std::vector<std::string>{"K", "LIII"}));
  const SectionNode* radialCu = Child(*Child(low, "X-Ray Radial Distribution"), "Cu");
  // The value packs the point index 1 in the low byte, the symbol's second and first letters at
  // bits 8 and 16, and the radial flag.
  EXPECT_EQ(radialCu->itemValue, 1u + ('u' << 8) + ('C' << 16) + kRadialBit);
  EXPECT_EQ(Texts(Child(low, "Distribution")->children),
            (std::vector<std::string>{"ZMax", "ZMax Backscattered", "Backscattered Energy",
                                      "Transmitted Energy", "Surface Radius of BE",
                                      "Energy of Surface Radius of BE", "Backscattered Angle",
                                      "Backscattered Angle Energy"}));
}

TEST(SectionTree, LineScanKeepsOneNodePerEnergyWithoutPointData) {
  // conservePointData 0 keeps only the per-energy summaries. With 1, one node is added per scan
  // position, 0, 10 and 20 nm, and the last has item value 3.
  const auto scan = [](int conserve) {
    return [conserve](Simulation& f) {
      f.startEnergy = 10.0;
      f.lineScan = 1;
      f.scanFrom = 0.0;
      f.scanTo = 20.0;
      f.scanStep = 10.0;
      f.conservePointData = conserve;
    };
  };
  auto lean = RunDocument({{"Cu", "Cu", 0, 50}}, scan(0));
  SectionTreeModel tree;
  tree.Rebuild(Chain(*lean));
  ASSERT_EQ(Texts(tree.Roots()), (std::vector<std::string>{"10.00 KeV"}));
  EXPECT_EQ(Texts(tree.Roots()[0].children),
            (std::vector<std::string>{"BE by Position", "XRay Intensity"}));
  const SectionNode& cu = tree.Roots()[0].children[1].children.at(0);
  EXPECT_EQ(cu.text, "Cu");
  EXPECT_EQ(cu.itemValue, 1u + ('u' << 8) + ('C' << 16) + kIntensityElementBit);

  auto full = RunDocument({{"Cu", "Cu", 0, 50}}, scan(1));
  tree.Rebuild(Chain(*full));
  ASSERT_EQ(tree.Roots().size(), 1u);
  EXPECT_EQ(Texts(tree.Roots()[0].children),
            (std::vector<std::string>{"BE by Position", "XRay Intensity", "0.00 nm", "10.00 nm",
                                      "20.00 nm"}));
  EXPECT_EQ(tree.Roots()[0].children[4].itemValue, 3u);
}

TEST(SectionTree, SelectionGivesTheDisplayCode) {
  const std::uint32_t cu = ('u' << 8) + ('C' << 16);
  struct Case {
    std::string text;
    std::uint32_t value;
    int code;
    int point;
    bool scale;
    std::string symbol;
  };
  // The item text and value together choose the display code, point, scale commands and element
  // symbol. With 3 as the third argument, value 7 gives point -1 and no scale commands.
  const Case cases[] = {
      {"20.00 KeV", 1, 0, 1, true, ""},
      {"Distribution", 1, 9, 1, false, ""},
      {"ZMax", 1, 10, 1, true, ""},
      {"Number of Collisions of BE", 1, 16, 1, true, ""},
      {"Detected Backscattered Angle Energy", 1, 23, 1, true, ""},
      {"CL by R", 2, 19, 2, true, ""},
      {"BE by Position", 1, 30, 1, true, ""},
      {"XRay Intensity", 1, -1, 1, true, ""},
      {"Cu", 1 + cu + kIntensityElementBit, 31, 1, true, "Cu"},
      {"X-Ray", 1, 48, 1, false, ""},
      {"Cu", 1 + cu, 49, 1, true, "Cu"},
      {"LIII", 1 + cu, 51, 1, true, "Cu"},
      {"X-Ray Radial Distribution", 1, 58, 1, false, ""},
      {"K", 1 + cu + kRadialBit, 60, 1, true, "Cu"},
      {"MV", 1 + cu + kRadialBit, 62, 1, true, "Cu"},
      {"ZMax", 7, 10, -1, false, ""},  // no such point: the running one, no scale commands
  };
  for (const Case& c : cases) {
    const SectionSelection s = SelectSection(c.text, c.value, 3);
    EXPECT_EQ(s.code, c.code) << c.text;
    EXPECT_EQ(s.pointIndex, c.point) << c.text;
    EXPECT_EQ(s.scaleCommandsEnabled, c.scale) << c.text;
    EXPECT_EQ(std::string(s.symbol.data()), c.symbol) << c.text;
  }
  // Only some codes have a histogram title: 22 has one, 16 has none.
  EXPECT_STREQ(HistogramTitleOfCode(22), "Backscattered Angle Vs Energy");
  EXPECT_EQ(HistogramTitleOfCode(16), nullptr);
}

TEST(FileTypes, RegistrationIsWrittenOnceAndMatchesThePackagedFiles) {
  const fs::path folder = ScratchFolder("file_types");
  const fs::path icons = folder / "icons";
  fs::create_directories(icons);
  for (const char* icon : {"rozudorod.svg", "simulation-file.svg", "results-file.svg"})
    std::ofstream(icons / icon) << "<svg/>";
  const fs::path data = folder / "share";
  // The first registration writes five files. A second call with the same arguments writes none.
  EXPECT_EQ(RegisterFileTypes(data, "/opt/quorel/bin/rozudorod", icons.string()), 5);
  EXPECT_EQ(RegisterFileTypes(data, "/opt/quorel/bin/rozudorod", icons.string()), 0);
  std::ifstream desktop(data / "applications" / "rozudorod.desktop");
  std::stringstream text;
  text << desktop.rdbuf();
  EXPECT_NE(text.str().find("Exec=/opt/quorel/bin/rozudorod %f\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "icons/hicolor/scalable/mimetypes/"
                                "application-x-rozudorod-simulation-data.svg"));
  // A path with blanks is quoted as the desktop's Exec key wants it.
  const auto spaced = FileTypeRegistration("/opt/my apps/rozudorod", icons.string());
  EXPECT_NE(spaced[1].content.find("Exec=\"/opt/my apps/rozudorod\" %f"), std::string::npos);
  // The files that `cmake --install` puts in place are the registration of the installed
  // program.
  for (const RegistrationFile& file : FileTypeRegistration("rozudorod", icons.string())) {
    // Icons are skipped; only the desktop and type files are compared with the packaged copies by
    // file name.
    if (file.relativePath.rfind("icons/", 0) == 0) continue;
    const fs::path packaged =
        fs::path(QUOREL_SOURCE_DIR) / "packaging" / fs::path(file.relativePath).filename();
    std::ifstream in(packaged);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), file.content) << packaged;
  }
}
