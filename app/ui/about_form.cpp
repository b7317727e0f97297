// The About box declared as data; its icon is drawn into a picture box.
#include "app/ui/about_form.h"

#include <array>

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;

FormDescription AboutFormDescription() {
  FormDescription form;
  form.name = "AboutForm";
  form.properties = {
      {"Caption", std::string(kAboutCaption)}, {"Width", "4800"},    {"Height", "1935"},
      {"FontName", "MS Sans Serif"},           {"FontSize", "8.25"}, {"FontBold", "True"}};
  // BuildAboutForm finds "Image1" and "cmdOK" by these names, so a rename must be made in both
  // places.
  form.controls = {
      {"PictureBox",
       "Image1",
       -1,
       "",
       {{"Left", "240"}, {"Top", "240"}, {"Width", "975"}, {"Height", "975"}}},
      {"Label",
       "Label1",
       -1,
       "",
       {{"Caption", "Veltrex Duvivez for Windows NT"},
        {"Left", "1440"},
        {"Top", "300"},
        {"Width", "3135"},
        {"Height", "255"}}},
      {"Label",
       "Label2",
       -1,
       "",
       {{"Caption", "Version 3.0"},
        {"Left", "1440"},
        {"Top", "660"},
        {"Width", "3135"},
        {"Height", "255"}}},
      {"CommandButton",
       "cmdOK",
       -1,
       "",
       {{"Caption", "OK"},
        {"Default", "True"},
        {"Left", "3480"},
        {"Top", "1200"},
        {"Width", "1095"},
        {"Height", "375"}}},
  };
  return form;
}

// The program's icon: a page with a folded corner and the letters of the document kind, inside
// the rectangle that frames the image.
void DrawIcon(forms::PictureBox& image) {
  // With the declared width of 975 the frame runs from 0 to 960, which keeps its right and bottom
  // lines inside the box. Only the width is read, so the frame is square whatever the height.
  const int64_t size = image.width() - 15;
  (void)image.Cls();
  // Each row is one line as x1, y1, x2, y2. The first four follow size; the other five are fixed,
  // so the page does not scale with the box. The row from (600, 120) to (735, 255) cuts the
  // corner.
  for (const auto& [x1, y1, x2, y2] : {std::array<int64_t, 4>{0, 0, size, 0},
                                       {size, 0, size, size},
                                       {size, size, 0, size},
                                       {0, size, 0, 0},
                                       {240, 120, 600, 120},
                                       {600, 120, 735, 255},
                                       {735, 255, 735, 855},
                                       {735, 855, 240, 855},
                                       {240, 855, 240, 120}})
    (void)image.Line(x1, y1, x2, y2);
  (void)image.Print("");
  (void)image.Print("  VX");
}

}  // namespace

Result<std::unique_ptr<forms::Form>> BuildAboutForm(forms::Application& app) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, AboutFormDescription());
  if (!built)
    return built;
  // The handlers capture plain pointers. They stay valid when the result is returned, because
  // moving the unique_ptr does not move the form it owns.
  forms::Form* form = built->get();
  auto* image = form->FindAs<forms::PictureBox>("Image1");
  image->on_paint = [image] { DrawIcon(*image); };
  form->Find("cmdOK")->on_click = [form] { (void)form->Unload(); };
  return built;
}

Status ShowAboutBox(forms::Application& app) {
  Result<std::unique_ptr<forms::Form>> built = BuildAboutForm(app);
  if (!built)
    return built.error();
  // built owns the form until this function returns, so every early return also destroys it.
  forms::Form& form = **built;
  if (Status centred = form.Center(); !centred)
    return centred;
  // The outcome of Show is kept and returned after the unload, whose own result is dropped. The OK
  // button may already have unloaded the form by then.
  Status shown = form.Show(true);
  (void)form.Unload();
  return shown;
}

}  // namespace nb::ui
