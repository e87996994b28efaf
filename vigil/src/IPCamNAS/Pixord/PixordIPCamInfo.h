// What the Pixord family answers outside its driver: the model-name form its
// model table holds.
#pragma once

// Makes a name the camera reports into its table form, in place: a name of
// at most 31 characters loses its trailing blanks, then one final variant
// letter (upper-case E, F, G, W or V): "P600E" gives "P600". Longer names and
// null are left alone.
void PixordNormalizeModelName(char* ModelName);
