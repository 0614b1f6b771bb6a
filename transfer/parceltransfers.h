// The downloads a dragged row starts when a receiver asks its parcel for the
// row's contents: into a file the receiver made, or into a file pipe the
// receiver reads while the download runs.
#pragma once

// Fills the parcel's transfer hooks.
void RegisterParcelTransfers();
