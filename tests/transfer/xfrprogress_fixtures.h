// The progress forms of the file transfers (112 download, 113 upload) as the
// program must ship them, built here on their own and compared with the
// program's resources byte for byte.
#pragma once

#include "tests/framework/form_fixtures.h"

namespace xfrprogressfixtures {

formfixtures::Bytes ProgressTemplate(bool download);

}  // namespace xfrprogressfixtures
