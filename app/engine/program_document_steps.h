// The program's document steps: the job list and walk, the launch of each document and its
// dialogs, and the disposition with the job log, put behind the one interface the state
// machine calls.
#pragma once

#include <memory>

#include "app/config/settings.h"
#include "app/engine/command_line.h"
#include "app/engine/document_steps.h"
#include "app/engine/job_list.h"
#include "app/engine/run_window.h"

namespace nb::engine {

class DdeTextLink;

// window: the main window; dialog: its Convert File dialog; dde_text: its ddeText box's link.
// Every reference must outlive the steps.
std::unique_ptr<DocumentSteps> MakeProgramDocumentSteps(const config::SettingsRecord& settings,
                                                        RunWindow& window,
                                                        const CommandLine& command_line,
                                                        ConvertFileDialog& dialog,
                                                        DdeTextLink& dde_text);

}  // namespace nb::engine
