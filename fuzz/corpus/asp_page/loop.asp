<ul>
<% for (var i = 0; i < 3; i++) { %>
<li><%= i // n %></li>
<% } %>
</ul>