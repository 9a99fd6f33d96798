#pragma once

// The particle file format: an XML plist dictionary whose keys are the names below. Every
// key is optional; a missing key takes the default given. Angles are in degrees (0 = right,
// 90 = up), times in seconds, lengths in points, colours as components 0..1.
//
//   "texture"          text   picture asset of one particle ("" = a soft white dot)  ""
//   "positionX", "positionY"  real  where the emitter node is placed (design points)  0, 0
//   "capacity"         int    most particles alive at once                            100
//   "duration"         real   seconds of emission; -1 emits until stopped             -1
//   "rate"             real   particles emitted per second; 0 = capacity / life       0
//   "life"             real   seconds a particle lives                                1
//   "lifeSpread"       real   +/- random spread of life                               0
//   "speed"            real   start speed, points per second                          100
//   "speedSpread"      real                                                           0
//   "angle"            real   direction of emission                                   90
//   "angleSpread"      real                                                           180
//   "gravityX", "gravityY"  real  acceleration, points per second squared             0
//   "areaX", "areaY"   real   half extent of the emission area around the emitter     0
//   "startSize", "startSizeSpread", "endSize"  real  particle side in points          16, 0, -1
//                                  (endSize -1 keeps the start size)
//   "startSpin", "endSpin"  real  rotation, degrees                                   0, 0
//   "startR", "startG", "startB", "startA"  real  colour at birth                      1,1,1,1
//   "startSpreadR", ... "startSpreadA"       real  +/- spread of the start colour      0
//   "endR", "endG", "endB", "endA"           real  colour at death                     1,1,1,0
//   "additive"         bool   additive blending instead of normal alpha blending      false
//   "removeWhenDone"   bool   the node removes itself once emission ended and the
//                             last particle died                                      true
//
// The asset generator writes these keys and the particle system reads them.
