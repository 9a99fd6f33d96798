#pragma once

#include <string>
#include <vector>

// One cross-promotion advert for another of the maker's apps; copied by value.
struct QumoAd {
    std::string appId;                    // store package identifier ("iosurlschemes")
    std::string url;                      // "iosurl"; kept, not shown
    std::vector<std::string> imageUrls;   // "imageurl1", when present
    std::vector<std::string> imagePaths;  // local cached file per entry of imageUrls
};

// The promotion popup announcement.
struct PromoPopup {
    std::string urlschemes;
    std::string iosurl;
    std::string text;
    std::string yes;
    std::string no;
    int version = 0;
    bool available = false;  // a response carried a "popup" object
};
