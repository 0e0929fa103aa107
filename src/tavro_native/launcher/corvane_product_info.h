#pragma once

// The product information document ("corvane_product_info_v1") that describes the program to outside
// tools: what it is, whether a usable title code module is bound, the build's features and the
// default graphics configuration of a fresh install.

#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

// The revision the program was built from: 40 lower-case hexadecimal digits (zeros when the sources
// had no revision history).
extern const char kCorvaneSourceCommit[];

// The default "Graphics" block: the "Enhanced" preset with the title's grass rules merged in, the
// saved grass preset equal to them and a 1280 by 720 output. Errors of the settings document pass
// through.
nlohmann::json CorvaneDefaultGraphicsBlock();

// The document around a given "Graphics" block; reads the title code module's availability.
nlohmann::json CorvaneProductInfoDocument(const nlohmann::json& graphics);

// Writes the document with the default graphics block, indented by two spaces, then a line feed.
void WriteCorvaneProductInfo(std::ostream& out);
