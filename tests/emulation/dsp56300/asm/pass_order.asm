; The host port's receive interrupt and the audio transmitter's data-empty
; interrupt both on; each service writes its tag (1: host port, 2:
; transmitter) after the ones before it, from x:$0 on.
	org	p:$0
	jmp	start
	org	p:$2e
	move	#2,n0
	move	n0,x:(r0)+
	org	p:$60
	move	#1,n0
	move	n0,x:(r0)+
	org	p:$100
start	move	#0,r0
	move	#>$000009,y0
	movep	y0,x:$fffd
	move	#>$000001,y0
	movep	y0,x:$ffd0
	movep	y0,x:$ffc2
	move	#>$000040,y0
	movep	y0,x:$ffc4
	move	#>$000003,y0
	movep	y0,x:$ffd6
	movep	y0,x:$ffd7
	andi	#$fc,mr
ready	jmp	ready
