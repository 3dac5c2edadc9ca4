#pragma once

#include "ui_core/text/InlineComboBox.h"
#include "ui_core/controls/MultiLayerLogoButton.h"

#include <array>
#include <memory>

/** The logo button "logo" in its themed style with the six product logo layers. */
std::unique_ptr<ui_core::MultiLayerLogoButton> createLogoButton();

/** Parses six SVG documents into the logo's layers, bottom first, and rebuilds the button. A text that does not
    parse leaves its layer empty; the other layers still draw. */
void setLogoLayers (ui_core::MultiLayerLogoButton& logo,
                    const std::array<const char*, ui_core::MultiLayerLogoButton::numLayers>& svgTexts);

/** "Algo": the fit algorithm ("ODR", "Mean"). */
std::unique_ptr<ui_core::InlineComboBox> createAlgorithmCombo();

/** "Size": the capture length ("16k" to "128k"). */
std::unique_ptr<ui_core::InlineComboBox> createCaptureLengthCombo();

/** "Size": the time-domain window ("500" to "8k"). */
std::unique_ptr<ui_core::InlineComboBox> createTimeWindowCombo();

/** "Mode": the plot mode ("tfunc", "time"). */
std::unique_ptr<ui_core::InlineComboBox> createModeCombo();
