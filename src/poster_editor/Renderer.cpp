#include "main_window/okienko.h"

#include "poster_editor/TemplateFit.h"

// The one drawing path of the poster: the screen paints it, and the export has the canvas draw itself
// into a picture, which runs this same code.
void okienko::wzor_Paint(Canvas& canvas, Graphics& g) {
    // The show step parks the raw template as the backdrop; the poster is only ever what we draw here.
    wzor().SetBackdrop(nullptr);

    // An empty set (only a failed opening leaves one) draws as a template that is none: nothing at all.
    if (aktualny_wzor < 0 || aktualny_wzor >= static_cast<std::int64_t>(zestaw.size())) return;
    // A template still decoding is left out until it is done: the switch to it asks for that redraw.
    const framework::PendingPicture& entry = zestaw[static_cast<std::size_t>(aktualny_wzor)];
    if (entry.IsMade()) {
        // Kept as the reductions it is drawn at; its width and height are still the original's.
        const framework::ReducedPicturePtr p = entry.IfMade();
        if (!p) return;

        const std::int64_t pw = p->Width();
        const std::int64_t ph = p->Height();
        const TemplateFit fit = FitTemplate(pw, ph, wzor().Width(), wzor().Height(), canvas.Width());
        g.DrawPicture(*p, fit.x, 0.0, static_cast<double>(fit.width), static_cast<double>(fit.height), 0.0, 0.0,
                      static_cast<double>(pw), static_cast<double>(ph));
    }

    for (int line = 1; line <= 4; ++line) {
        g.SetDrawingColor(48, 48, 48);
        g.SetFontName("Helvetica");
        g.SetFontUnit(2);
        g.SetFontSize(static_cast<float>(TextSize(line)));
        // Line 4 keeps the state line 3 left: not bold.
        if (line == 1) g.SetBold(false);
        if (line == 2) g.SetBold(true);
        if (line == 3) g.SetBold(false);
        g.DrawText(TextLine(line).Text(), static_cast<double>(TextX(line)), static_cast<double>(TextY(line)), 0.0,
                   false);
    }

    if (wlasny_obrazek) {
        g.DrawPicture(*wlasny_obrazek, static_cast<double>(naklejka_x), static_cast<double>(naklejka_y),
                      Graphics::kNotGiven, Graphics::kNotGiven, 0.0, 0.0, Graphics::kNotGiven, Graphics::kNotGiven);
    }
}

void okienko::wzor_Open(Canvas&) {}

void okienko::wzor_DoubleClick(Canvas&, std::int64_t, std::int64_t) {
    wzor().Refresh(true);
}
