#include "poem_window/generate_click.h"

namespace quorvane {

void OnGenerateClick() {}

}  // namespace quorvane
