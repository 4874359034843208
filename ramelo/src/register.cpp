// The component's palette entry.
#include "ramelo.h"
#include "vcl/packages.h"

namespace ramelo {

void Register() { RegisterComponents("Zelko Org.", {TRameloView::StaticClass()}); }

}  // namespace ramelo
