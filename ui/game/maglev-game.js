// MaglevGame: the flow-state clicking game of the game screen. Inlined into
// the document's script by the packing step.
