// Settings locations, small files and folders.
#pragma once
