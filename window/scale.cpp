// Laying the face out again for a new side.

#include "app/velmora_clicks.h"

void VelmoraClicks::apply_scale() {}
