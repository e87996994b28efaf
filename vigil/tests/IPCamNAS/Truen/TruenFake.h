// The Truen personality of the kit's fake camera: "/httpapi/ReadParam"
// answers "readpage" with the stored text of the page asked for and
// "readparam&SYS_MODELNAME=" with the stored model line; "/httpapi/WriteParam"
// answers the stored write answer ("OK" unless set).
//
// Thread-safe as CFakeCamera.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace truentest {

using camkittest::FakeRequest;

class CTruenFakeCamera : public camkittest::CFakeCamera {
 public:
  CTruenFakeCamera() {
    Answer("/httpapi/ReadParam", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (r.query.find("action=readparam&SYS_MODELNAME=") != std::string::npos) {
        return camkittest::HttpAnswer(200, "OK", m_model);
      }
      const std::string page = r.query.substr(r.query.find("page=") + 5);
      return camkittest::HttpAnswer(200, "OK", m_pages[page]);
    });
    Answer("/httpapi/WriteParam", [this](const FakeRequest&) {
      std::lock_guard<std::mutex> lock(m_mutex);
      return camkittest::HttpAnswer(200, "OK", m_writeAnswer);
    });
  }
  ~CTruenFakeCamera() override { Stop(); }

  void Page(const std::string& page, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[page] = text;
  }
  void ModelLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_model = text;
  }
  void WriteAnswer(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeAnswer = text;
  }
  // The items of each write, in order.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/httpapi/WriteParam")) out.push_back(r.query.substr(r.query.find('&') + 1));
    return out;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, std::string> m_pages;
  std::string m_model;
  std::string m_writeAnswer = "OK";
};

}  // namespace truentest
