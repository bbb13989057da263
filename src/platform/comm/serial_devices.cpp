#include "platform/comm/serial_devices.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>

#include "platform/files/files.h"
#include "shared/text.h"

namespace beepline::comm {
namespace {

namespace fs = std::filesystem;

// The kinds of device node, in the order the list shows them.
constexpr std::string_view kNodePrefixes[] = {"ttyUSB", "ttyACM", "ttyS"};

// The names in a folder, in no particular order; none when it is missing.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// A device that is there: the path (links followed) exists and is no folder.
bool Exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

// What a sysfs attribute under root reads, blanks and line end trimmed.
std::optional<std::string> Attribute(const fs::path& root, std::string_view relative) {
  const std::optional<std::string> text = files::ReadWholeFile(root / relative);
  if (!text) return std::nullopt;
  const std::size_t first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text->substr(first, text->find_last_not_of(" \t\r\n") - first + 1);
}

// The device as the machine names it: links followed, and inside root
// written from root's "/" on, so that a tree under a test folder names its
// devices as the machine would.
std::string SystemName(const fs::path& root, const fs::path& device) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(device, ec);
  if (ec) return device.lexically_normal().string();
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return canonical.string();
  const fs::path relative = canonical.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return canonical.string();
  return (fs::path("/") / relative).string();
}

class ConsoleCheck {
 public:
  explicit ConsoleCheck(const fs::path& root) : m_root(root) {
    const std::optional<std::string> list =
        files::ReadWholeFile(root / "sys/class/tty/console/active");
    std::string_view names = list ? std::string_view(*list) : std::string_view();
    while (!names.empty()) {
      const std::size_t start = names.find_first_not_of(" \t\r\n");
      if (start == std::string_view::npos) break;
      names.remove_prefix(start);
      const std::size_t end = std::min(names.find_first_of(" \t\r\n"), names.size());
      m_consoles.push_back("/dev/" + std::string(names.substr(0, end)));
      names.remove_prefix(end);
    }
    m_consoles.emplace_back("/dev/console");
  }

  bool IsConsole(const fs::path& device) const {
    const std::string name = SystemName(m_root, device);
    return std::find(m_consoles.begin(), m_consoles.end(), name) != m_consoles.end();
  }

 private:
  fs::path m_root;
  std::vector<std::string> m_consoles;
};

// "ttyS10" -> the kind's place in kNodePrefixes and 10; nullopt for any
// other name (tty0, ttyUSB, ttySX).
std::optional<std::pair<std::size_t, int>> NodeKey(std::string_view name) {
  for (std::size_t kind = 0; kind < std::size(kNodePrefixes); ++kind) {
    const std::string_view prefix = kNodePrefixes[kind];
    if (!name.starts_with(prefix)) continue;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    if (const std::optional<int> number = ParseDecimal(digits))
      return std::make_pair(kind, *number);
  }
  return std::nullopt;
}

// An on-board port without a UART behind it: the kernel reports type 0.
bool IsEmptyOnBoardPort(const fs::path& root, std::string_view name) {
  if (!name.starts_with("ttyS")) return false;
  const std::optional<std::string> type =
      Attribute(root, "sys/class/tty/" + std::string(name) + "/type");
  return type && *type == "0";
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(const fs::path& root) {
  const ConsoleCheck console(root);
  std::vector<SerialDevice> devices;

  const fs::path byId = root / "dev/serial/by-id";
  std::vector<std::string> links = NamesIn(byId);
  std::sort(links.begin(), links.end());
  for (const std::string& name : links) {
    const fs::path link = byId / name;
    if (!Exists(link) || console.IsConsole(link)) continue;
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    const std::string label = ec ? name : name + " (" + target.filename().string() + ")";
    devices.push_back({link.lexically_normal().string(), label});
  }

  struct Node {
    std::size_t kind;
    int number;
    std::string name;
  };
  std::vector<Node> nodes;
  for (const std::string& name : NamesIn(root / "dev")) {
    if (const auto key = NodeKey(name)) nodes.push_back({key->first, key->second, name});
  }
  std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
    return std::tie(a.kind, a.number) < std::tie(b.kind, b.number);
  });
  for (const Node& node : nodes) {
    const fs::path path = (root / "dev" / node.name).lexically_normal();
    if (!Exists(path) || IsEmptyOnBoardPort(root, node.name) || console.IsConsole(path)) continue;
    devices.push_back({path.string(), path.string()});
  }
  return devices;
}

}  // namespace beepline::comm
