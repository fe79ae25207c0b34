#include "shell/Unit1.h"

#include <QFont>
#include <QFrame>
#include <QMenuBar>
#include <QVBoxLayout>

#include "platform/gui/Fonts.h"
#include "shell/MainMenu.h"
#include "shell/ToolStripImages.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  CreateWindowResources();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateWindowResources() {
  setWindowTitle(QStringLiteral("Korvalis_PC_program"));
  setFont(QFont(platform::gui::kTahomaFamily, 8));

  FMainMenu = std::make_unique<TMainMenu>(*menuBar());

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A raised strip, so that it reads as the toolbar area before the toolbars cover it.
  auto* strip = new QFrame(central);
  strip->setFrameStyle(QFrame::Panel | QFrame::Raised);
  strip->setLineWidth(1);
  FToolStrip = strip;
  FToolStrip->setObjectName(QStringLiteral("ToolStrip"));
  FToolStrip->setFixedHeight(kToolStripHeight);
  FClientArea = new QWidget(central);
  FClientArea->setObjectName(QStringLiteral("ClientArea"));
  FClientArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  layout->addWidget(FToolStrip);
  layout->addWidget(FClientArea, 1);
  setCentralWidget(central);

  // The client size excludes the menu bar, which sits inside the Qt window.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

  icons_main_tool_bar = tool_strip_images::MakeMainToolBarImages();
  icon_arch_tool_bar = tool_strip_images::MakeArchToolBarImages();
}

void TForm1::SetControlsEnabled(bool flag) {
  FToolStrip->setEnabled(flag);
  FMainMenu->SetTopLevelEnabled(flag);
}
